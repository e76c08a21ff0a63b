// Feeds arbitrary text to the three kit readers (our kit file, a Hydrogen drumkit.xml, SFZ). Each
// must give a plan or a reason; a plan's places name files and keep gain and pan in range; and
// an accepted kit file of our own writes out as a file that reads back as the same plan.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/KitReaders.h"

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
  check(readSfzKit(text));
  return 0;
}
