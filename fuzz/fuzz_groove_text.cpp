// Feeds arbitrary text, line by line, to the groove's reader. Besides crashes and hangs it stops on
// a broken promise: every result is either a groove or a reason, an accepted groove is within the
// ranges the Groove window allows, and its lines read back as the same groove.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/GrooveText.h"

using namespace ry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  const GrooveParse parsed = parseGrooveLines(lines, 0, lines.size());
  if (parsed.groove.has_value() == !parsed.error.empty()) std::abort();
  if (!parsed.groove) return 0;
  if (!parsed.groove->valid()) std::abort();
  const std::vector<std::string> written = grooveLines(*parsed.groove);
  const GrooveParse again = parseGrooveLines(written, 0, written.size());
  if (!again.groove) std::abort();
  // A groove at its defaults writes nothing, so its seed does not come back.
  if (!parsed.groove->plain() && !(*again.groove == *parsed.groove)) std::abort();
  if (!again.groove->plain() && again.groove->seed != parsed.groove->seed) std::abort();
  return 0;
}
