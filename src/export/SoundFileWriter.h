// Writes a float stereo stream as WAV or FLAC in one of the export formats, into a temporary file
// beside the target that replaces it only on commit: a cancelled or failed export leaves no file
// behind and an existing one as it was. 16-bit output is dithered (TPDF).
#pragma once

#include <cstdint>
#include <string>

#include "export/ExportChoices.h"

struct sf_private_tag;

namespace ry {

class SoundFileWriter {
 public:
  SoundFileWriter(const std::string& path, SampleFormat format, int rate);
  ~SoundFileWriter();  // without a commit the temporary file is removed
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  bool ok() const { return file_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }

  // Interleaved stereo frames, each sample times `gain`; integer formats clip at full scale.
  bool write(const float* stereo, int frames, float gain = 1.0f);
  // Completes the file and puts it in place of the target.
  bool commit();

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  SampleFormat format_;
  sf_private_tag* file_ = nullptr;
  std::string error_;
  std::uint64_t dither_ = 0x9E3779B97F4A7C15ull;  // fixed seed: the same mix gives the same file
};

}  // namespace ry
