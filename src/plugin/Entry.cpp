// The bundle's one exported symbol: the plugins with the real beat files.
#include <lv2/core/lv2.h>

#include "plugin/Plugin.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  return ry::lv2::descriptor(index, &ry::lv2::loadBeatFile);
}
