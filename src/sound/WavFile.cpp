// libsndfile writes the header; the sample bytes go through sf_write_raw unchanged.
#include "sound/WavFile.h"

#include <sndfile.h>

#include <cstdio>

#include "files/AtomicFile.h"

namespace ry {

namespace {
int subformatFor(int bits) {
  switch (bits) {
    case 8:
      return SF_FORMAT_PCM_U8;
    case 16:
      return SF_FORMAT_PCM_16;
    case 24:
      return SF_FORMAT_PCM_24;
    case 32:
      return SF_FORMAT_PCM_32;
    default:
      return 0;
  }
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
  const std::string tmp = temporaryNameBeside(path);
  SNDFILE* file = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return false;
  }
  const auto written = sf_write_raw(file, data.data(), static_cast<sf_count_t>(data.size()));
  const bool ok = written == static_cast<sf_count_t>(data.size());
  if (!ok && error) *error = sf_strerror(file);
  if (sf_close(file) != 0 || !ok) {
    if (ok && error) *error = "the file could not be completed";
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = "the file could not be put in place";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace ry
