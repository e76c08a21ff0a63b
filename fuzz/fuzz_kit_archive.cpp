// Feeds arbitrary bytes to the kit archive's tar reader: files or a reason, never both; every
// file's name is plain (no "..", not absolute, no empty part), its kept bytes are its size, and
// no file or the whole passes the limits. A second read keeping nothing finds the same files.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/TarGzReader.h"

using namespace ry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TarRead all = readTarGz(bytes);
  if (!all.ok() && !all.files.empty()) std::abort();
  std::uint64_t total = 0;
  for (const TarFile& f : all.files) {
    const std::string_view n = f.name;
    if (n.empty() || n.front() == '/' || n.back() == '/' || n.find("//") != n.npos) std::abort();
    if (n == ".." || n.starts_with("../") || n.ends_with("/..") || n.find("/../") != n.npos)
      std::abort();
    if (!f.kept || f.bytes.size() != f.size || f.size > kMaxArchiveFileBytes) std::abort();
    total += f.size;
  }
  if (total > kMaxArchiveTotalBytes) std::abort();
  TarReadOptions none;
  none.keep = [](const std::string&, std::uint64_t) { return false; };
  const TarRead names = readTarGz(bytes, none);
  if (names.ok() != all.ok() || names.files.size() != all.files.size()) std::abort();
  return 0;
}
