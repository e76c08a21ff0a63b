// The LV2 entry points of both plugins, forwarded to their Plugin instance.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <memory>

#include "plugin/Plugin.h"

namespace ry::lv2 {

namespace {

// Set by descriptor() each time the host asks for a plugin; every instance created after that is
// given this loader, whichever of the two plugins it is.
BeatLoader loaderInUse = nullptr;

Plugin* self(LV2_Handle h) {
  return static_cast<Plugin*>(h);
}

// The two instantiations back the two descriptors below: false for the plain plugin, true for the
// one with per-channel outputs.
template <bool kChannelOutputs>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  // Nothing thrown crosses into the host: a failure is an instance the host does not get.
  try {
    auto plugin = std::make_unique<Plugin>(rate, features, kChannelOutputs, loaderInUse);
    // An instance that is not ready is destroyed by the unique_ptr here, and the host gets null;
    // only a ready one has its ownership passed to the host.
    return plugin->ready() ? plugin.release() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
  self(h)->connect(port, data);
}

void activate(LV2_Handle) {}

void run(LV2_Handle h, std::uint32_t frames) {
  self(h)->run(frames);
}

void deactivate(LV2_Handle) {}

// Ends the ownership that instantiate released to the host.
void cleanup(LV2_Handle h) {
  delete self(h);
}

LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
  try {
    return self(h)->work(respond, handle, size, data);
  } catch (...) {
    return LV2_WORKER_ERR_UNKNOWN;
  }
}

LV2_Worker_Status workResponse(LV2_Handle h, std::uint32_t size, const void* data) {
  return self(h)->workResponse(size, data);
}

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                      std::uint32_t flags, const LV2_Feature* const* features) {
  try {
    return self(h)->save(store, handle, flags, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, std::uint32_t flags,
                         const LV2_Feature* const* features) {
  try {
    return self(h)->restore(retrieve, handle, flags, features);
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

const void* extensionData(const char* uri) {
  // Function-local statics: one table of each, shared by both plugins and every instance, since
  // each entry receives its instance as the handle.
  static const LV2_Worker_Interface worker{work, workResponse, nullptr};
  static const LV2_State_Interface state{save, restore};
  if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
  return nullptr;
}

// The entries differ only in instantiate, so connecting, running, work and state all go through
// the same Plugin methods.
const LV2_Descriptor kDescriptors[] = {
    {kPluginUri, instantiate<false>, connectPort, activate, run, deactivate, cleanup,
     extensionData},
    {kChannelsPluginUri, instantiate<true>, connectPort, activate, run, deactivate, cleanup,
     extensionData},
};

}  // namespace

const LV2_Descriptor* descriptor(std::uint32_t index, BeatLoader loader) {
  // An index past the two entries returns null, which tells an LV2 host that there are no more
  // plugins.
  if (index >= sizeof kDescriptors / sizeof kDescriptors[0]) return nullptr;
  loaderInUse = loader;
  return &kDescriptors[index];
}

}  // namespace ry::lv2
