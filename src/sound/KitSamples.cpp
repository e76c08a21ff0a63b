// The table behind kitSamples: built on first use, never freed.
#include "sound/KitSamples.h"

#include <array>

#include "kit/Kit.h"
#include "sound/SampleData.h"

namespace ry {

namespace {
using Table = std::array<std::shared_ptr<const SampleData>, kit::kKitSounds>;

// Built once on first use: the lambda makes every kit sound from its bytes in kit::sampleData, and
// C++ initializes a function-local static only once, even when threads call in together.
const Table& table() {
  static const Table t = [] {
    Table made;
    for (int k = 0; k < kit::kKitSounds; ++k) {
      const auto bytes = kit::sampleData(k);
      made[k] = makeSampleData(bytes, bytes.size());
    }
    return made;
  }();
  return t;
}
}  // namespace

const std::shared_ptr<const SampleData>& kitSamples(int k) {
  static const std::shared_ptr<const SampleData> none;
  // A k out of range gets a reference to a static null pointer, so the returned reference stays
  // valid for the whole run like the table's.
  if (k < 0 || k >= kit::kKitSounds) return none;
  return table()[k];
}

}  // namespace ry
