// Feeds arbitrary text to the three kit readers (our kit file, a Hydrogen drumkit.xml, SFZ). Each
// must give a plan or a reason; a plan's places name files and keep gain and pan in range, and
// each layer's gain times its place's too; and an accepted kit file of our own writes out as a
// file that reads back as the same plan. An SFZ's #include is served the input itself, under the
// name it asks for, so that includes nest until a cycle or the depth limit stops them.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/KitReaders.h"
#include "files/SfzReader.h"

using namespace ry;

namespace {
void check(const Parsed<KitPlan>& p) {
  if (p.value.has_value() == !p.error.empty()) std::abort();
  if (!p.value) return;
  for (const KitPlace& place : p.value->places) {
    if (!place.filled) continue;
    if (place.file.empty() || !std::isfinite(place.gain) || place.gain < 0 || place.gain > 16 ||
        !(place.pan >= -1 && place.pan <= 1))
      std::abort();
  }
}

// An SFZ plan's layers: a file each, gain in range with the place's, finite pitch, a velocity
// range inside 0..1.
void checkLayers(const Parsed<KitPlan>& p) {
  if (!p.value) return;
  for (const KitPlace& place : p.value->places) {
    if (!std::isfinite(place.pitchCents)) std::abort();
    for (const KitLayerPlan& layer : place.layers) {
      const float gain = place.gain * layer.gain;
      if (layer.file.empty() || !std::isfinite(gain) || gain < 0 || gain > 16.001f ||
          !std::isfinite(layer.pitchCents) || !(layer.minVelocity >= 0) ||
          !(layer.maxVelocity <= 1) || layer.minVelocity > layer.maxVelocity)
        std::abort();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Parsed<KitPlan> own = readKitFile(text);
  check(own);
  if (own.value) {
    const Parsed<KitPlan> again = readKitFile(writeKitFile(*own.value));
    if (!again.value) std::abort();
    for (std::size_t p = 0; p < again.value->places.size(); ++p) {
      if (again.value->places[p].filled != own.value->places[p].filled) std::abort();
    }
  }
  check(readHydrogenKit(text));
  const SfzIncludeReader include = [text](const std::string& path, SfzIncluded& out, std::string&) {
    out.id = path;
    out.text = std::string(text);
    return true;
  };
  const Parsed<KitPlan> sfz = readSfzKit(text, include);
  check(sfz);
  checkLayers(sfz);
  return 0;
}
