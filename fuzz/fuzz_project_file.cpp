// Feeds arbitrary bytes to the project reader: a project or a reason, never an entry that
// claims more than the file holds or a name outside the ones a project may carry; an accepted
// project writes out as the bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/ProjectFile.h"

using namespace ry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Parsed<ProjectFile> p = decodeProjectFile(bytes);
  if (p.value.has_value() == !p.error.empty()) std::abort();
  if (!p.value) return 0;
  for (const ProjectEntry& e : p.value->entries) {
    if (!validProjectEntryName(e.name)) std::abort();
  }
  if (encodeProjectFile(*p.value) != bytes) std::abort();
  return 0;
}
