// What the recorder needs from a sound input: a device that records PCM into memory between
// start and stop and saves that as a WAV file. Each step reports only success or failure.
#pragma once

#include <string>

#include "sound/WavFile.h"

namespace ry {

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  // Makes the device fresh: any earlier recording is discarded.
  virtual bool open() = 0;
  virtual bool setFormat(const PcmFormat& format) = 0;
  virtual bool start() = 0;
  virtual bool stop() = 0;
  // Writes what was recorded between the last start and stop, in the format set, as a
  // RIFF/WAVE file; an existing file is replaced only when the whole file could be written.
  virtual bool save(const std::string& path) = 0;
};

}  // namespace ry
