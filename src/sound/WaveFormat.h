// The sample format a voice is created with (the program's sounds are 8-bit mono PCM at 22050 Hz).
#pragma once

namespace ry {

struct WaveFormat {
  int formatTag = 1;  // 1 = PCM
  int channels = 1;
  int samplesPerSec = 22050;
  int avgBytesPerSec = 22050;
  int blockAlign = 1;
  int bitsPerSample = 8;
};

}  // namespace ry
