// libsndfile writes the header; the sample bytes go through sf_write_raw unchanged. The file is
// built in memory and handed to the atomic save, which keeps the file it replaces.
#include "sound/WavFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/AtomicFile.h"

namespace ry {

namespace {
int subformatFor(int bits) {
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned, hence the U8 subformat.
      return SF_FORMAT_PCM_U8;
    case 16:
      return SF_FORMAT_PCM_16;
    case 24:
      return SF_FORMAT_PCM_24;
    case 32:
      return SF_FORMAT_PCM_32;
    default:
      // Any other width yields 0, which writePcmWav rejects before opening anything.
      return 0;
  }
}

// A growing file image for libsndfile's virtual I/O: it seeks back to finish the header.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  // The cursor may lie past the end after a seek. A later write fills the gap with zeros.
  sf_count_t at = 0;
};

MemoryFile& memory(void* user) {
  return *static_cast<MemoryFile*>(user);
}

sf_count_t memoryLength(void* user) {
  return static_cast<sf_count_t>(memory(user).bytes.size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& m = memory(user);
  // SEEK_SET, and any unknown whence, counts from 0.
  const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? memoryLength(user) : 0;
  // A position before the start is refused with -1. One past the end is allowed.
  if (base + offset < 0) return -1;
  m.at = base + offset;
  return m.at;
}

sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
  MemoryFile& m = memory(user);
  // Reads only what lies between the cursor and the end. A cursor at or past the end reads 0
  // bytes.
  const sf_count_t n = std::clamp<sf_count_t>(memoryLength(user) - m.at, 0, count);
  if (n > 0) std::memcpy(out, m.bytes.data() + m.at, static_cast<std::size_t>(n));
  m.at += n;
  return n;
}

sf_count_t memoryWrite(const void* in, sf_count_t count, void* user) {
  MemoryFile& m = memory(user);
  const auto end = static_cast<std::size_t>(m.at + count);
  // resize zero-fills any gap between the old end and the cursor.
  if (end > m.bytes.size()) m.bytes.resize(end);
  std::memcpy(m.bytes.data() + m.at, in, static_cast<std::size_t>(count));
  m.at += count;
  return count;
}

sf_count_t memoryTell(void* user) {
  return memory(user).at;
}

}  // namespace

bool writePcmWav(const std::string& path, const PcmFormat& format,
                 std::span<const std::uint8_t> data, std::string* error) {
  const int sub = subformatFor(format.bitsPerSample);
  if (sub == 0 || format.channels < 1) {
    if (error) *error = "unsupported sample format";
    return false;
  }
  SF_INFO info{};
  info.samplerate = format.sampleRate;
  info.channels = format.channels;
  info.format = SF_FORMAT_WAV | sub;
  SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
  MemoryFile image;
  image.bytes.reserve(data.size() + 64);
  // libsndfile writes the header into `image` through the callbacks. Without a handle, the error
  // text comes from sf_strerror(nullptr).
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &image);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  // A raw write converts nothing, so `data` must already be in the file's byte layout.
  const auto written = sf_write_raw(file, data.data(), static_cast<sf_count_t>(data.size()));
  const bool ok = written == static_cast<sf_count_t>(data.size());
  if (!ok && error) *error = sf_strerror(file);
  // sf_close runs even after a short write, so the handle is always released. Closing also
  // completes the header. A write error keeps its own message.
  if (sf_close(file) != 0 || !ok) {
    if (ok && error) *error = "the file could not be completed";
    return false;
  }
  // The target is touched only after the whole image is built.
  return writeFileAtomically(path, image.bytes, error);
}

}  // namespace ry
