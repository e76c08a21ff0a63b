// Writing a kit's folder from memory: a sound is checked against its file before the file is
// copied, so what is saved is always what plays.
#include "files/KitFolderSave.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "files/AtomicFile.h"
#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/MessageText.h"
#include "kit/Kit.h"
#include "sound/KitSamples.h"
#include "sound/SoundDecode.h"

namespace fs = std::filesystem;

namespace ry {

namespace {
std::string quoted(const std::string& s) {
  return quotedForMessage(s, 300);
}

void put32(std::string& out, std::uint32_t v) {
  // Little-endian, as WAV stores numbers: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}

// The file `source` still holds the sound `s` plays: read and decoded as the loader did, it
// gives the same samples. Only then is it copied; a file edited or replaced since is not.
bool fileStillHolds(const KitSound& s, std::string& bytes) {
  std::error_code ec;
  // A source that is not a regular file, or is larger than kMaxSampleFileBytes, counts as changed
  // and is not copied.
  if (!fs::is_regular_file(s.source, ec)) return false;
  if (!readWholeFile(s.source, bytes, nullptr, kMaxSampleFileBytes)) return false;
  std::string why;
  const auto again = decodeKitSound(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, s.rate, 1.0f, 0.0f, why);
  // The match is judged on the frame count and both paddings of the fresh decode against the
  // samples in memory; the bytes read stay in `bytes` for the caller.
  return again && again->frames == s.samples->frames && again->padded == s.samples->padded &&
         again->paddedRight == s.samples->paddedRight;
}
}  // namespace

std::string floatWaveBytes(const SampleData& samples, int rate) {
  const std::uint16_t channels = samples.stereo() ? 2 : 1;
  const auto dataBytes = static_cast<std::uint32_t>(samples.frames * channels * sizeof(float));
  std::string out;
  // The header is 58 bytes: RIFF 12, the fmt chunk 8 + 18, the fact chunk 12 and the data chunk's
  // header 8.
  out.reserve(58 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 58 − 8 = 50, plus the data.
  put32(out, 50 + dataBytes);
  out += "WAVEfmt ";
  put32(out, 18);
  put16(out, 3);  // IEEE float
  put16(out, channels);
  put32(out, static_cast<std::uint32_t>(rate));
  // Bytes per second and per frame at 4 bytes a float: 48000 Hz stereo gives 384000 and 8.
  put32(out, static_cast<std::uint32_t>(rate) * 4 * channels);
  put16(out, static_cast<std::uint16_t>(4 * channels));
  put16(out, 32);
  put16(out, 0);
  out += "fact";
  put32(out, 4);
  put32(out, static_cast<std::uint32_t>(samples.frames));
  out += "data";
  put32(out, dataBytes);
  const std::size_t at = out.size();
  out.resize(at + dataBytes);
  if (channels == 1) {
    if (dataBytes > 0) std::memcpy(out.data() + at, samples.firstSample(), dataBytes);
    return out;
  }
  // A stereo sound's sides interleaved, as a WAV file holds them.
  const float* left = samples.firstSample();
  const float* right = samples.firstRightSample();
  for (std::size_t i = 0; i < samples.frames; ++i) {
    // Frame i's left float goes at byte 8i of the data and its right float at 8i + 4.
    std::memcpy(out.data() + at + 8 * i, left + i, 4);
    std::memcpy(out.data() + at + 8 * i + 4, right + i, 4);
  }
  return out;
}

bool kitFolderFiles(const KitSet& kit,
                    const std::function<bool(KitFolderFile&& file, std::string& error)>& take,
                    std::string& error) {
  KitPlan plan;
  plan.name = kit.name;
  for (int p = 0; p < kKitPlaces; ++p) {
    const KitSound& s = kit.sounds[static_cast<std::size_t>(p)];
    std::string bytes;
    std::string ext = ".wav";
    float gain = s.gain;
    // Sources in order of preference: the file's bytes held in memory, the source file if it still
    // matches, the built-in sound of this place, and last the samples in memory written as a float
    // WAV.
    if (s.fileBytes) {
      bytes = *s.fileBytes;
      ext = fs::path(s.source).extension().string();
    } else if (!s.source.empty() && s.samples && fileStillHolds(s, bytes)) {
      ext = fs::path(s.source).extension().string();
    } else if (s.samples && s.samples == kitSamples(p)) {
      const auto wave = kit::storedWave(p);
      bytes.assign(reinterpret_cast<const char*>(wave.data()), wave.size());
    } else if (s.samples && s.samples->frames > 0) {
      // Gone or changed on disk: what plays, written from memory (its gain stays the kit's).
      bytes = floatWaveBytes(*s.samples, s.rate);
    } else {
      continue;  // an empty place
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", p + 1);
    std::string stem;
    // Each byte that isalnum rejects becomes '_', so "Snare 2" gives "Snare_2".
    for (char c : s.name) stem += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    std::string lowerExt = ext;
    for (char& c : lowerExt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension keeps its case, and only an empty one or one longer than 6 characters becomes
    // ".wav": at p = 2, "Snare 2" from "sn.FLAC" gives "03-Snare_2.FLAC".
    if (lowerExt.empty() || lowerExt.size() > 6) ext = ".wav";
    const std::string name = prefix + stem.substr(0, 40) + ext;
    KitPlace& place = plan.places[static_cast<std::size_t>(p)];
    place.filled = true;
    place.name = s.name;
    place.file = name;
    place.gain = gain;
    place.pan = s.pan;
    // A false from take stops at once with its error; files already taken stay taken.
    if (!take({name, std::move(bytes)}, error)) return false;
  }
  // The kit file is handed over last, after every sound, and lists only the filled places.
  return take({kKitFileName, writeKitFile(plan)}, error);
}

bool saveKitFolder(const KitSet& kit, const std::string& folder, std::string& error) {
  std::error_code ec;
  const fs::path dir(folder);
  bool made = false;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      error = quoted(folder) + " exists and is not a folder";
      return false;
    }
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::string ext = entry.path().extension().string();
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // A folder that already exists is accepted only if it holds nothing but the kit file and
      // sound files, so a kit folder saved earlier can be written over.
      if (entry.path().filename() != kKitFileName && ext != ".wav" && ext != ".flac" &&
          ext != ".ogg" && ext != ".aiff" && ext != ".aif") {
        error = "the folder " + quoted(folder) + " holds other files; choose an empty folder";
        return false;
      }
    }
  } else if (fs::create_directories(dir, ec)) {
    made = true;
  } else {
    error = "the folder " + quoted(folder) + " could not be made: " + ec.message();
    return false;
  }
  std::vector<fs::path> written;
  const bool ok = kitFolderFiles(
      kit,
      [&](KitFolderFile&& file, std::string& why) {
        const fs::path path = dir / file.name;
        if (!writeFileAtomically(
                path.string(),
                {reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size()},
                &why))
          return false;
        written.push_back(path);
        return true;
      },
      error);
  if (!ok && made) {
    // Nothing half-made is left: the folder was ours, and so is all it holds.
    for (const fs::path& path : written) fs::remove(path, ec);
    fs::remove(dir, ec);
  }
  return ok;
}

}  // namespace ry
