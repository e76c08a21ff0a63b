// Writes a float stereo stream as WAV or FLAC in one of the export formats, into a temporary file
// beside the target that replaces it only on commit: a cancelled or failed export leaves no file
// behind and an existing one as it was. 16-bit output is dithered (TPDF). A WAV too long for its
// 32-bit sizes is written as RF64; a FLAC too long for its sample count is refused.
#pragma once

#include <cstdint>
#include <string>

#include "export/ExportChoices.h"

struct sf_private_tag;

namespace ry {

// How much each container can count. Tests lower them to reach them with a short mix.
struct SoundFileLimits {
  // A WAV's RIFF and data sizes are 32-bit: the data, with room left for the header's chunks.
  std::uint64_t wavDataBytes = 0xFFFFFFFFull - 4096;
  // FLAC's stream header counts the samples of a channel in 36 bits.
  std::uint64_t flacFrames = (std::uint64_t{1} << 36) - 1;
};

class SoundFileWriter {
 public:
  // `expectedFrames` is the most the stream may hold: it decides between WAV and RF64 and whether
  // a FLAC can take it at all (then ok() is false and error() says why). Writing more than the
  // container chosen can count fails rather than wrapping its sizes.
  SoundFileWriter(const std::string& path, SampleFormat format, int rate,
                  std::int64_t expectedFrames = 0, const SoundFileLimits& limits = {});
  ~SoundFileWriter();  // without a commit the temporary file is removed
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  bool ok() const { return file_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  // What the user should know about a file that was written: "" or why it is RF64.
  const std::string& note() const { return note_; }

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
  std::string error_, note_;
  std::int64_t framesWritten_ = 0;
  std::uint64_t framesAllowed_ = 0;
  std::string tooLong_;                           // the error for data beyond framesAllowed_
  std::uint64_t dither_ = 0x9E3779B97F4A7C15ull;  // fixed seed: the same mix gives the same file
};

}  // namespace ry
