// What an export writes: the pattern (some loops) or the song, and for a mix its sample format and
// rate. The window's dialog, the settings store and the command line all speak in these terms.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sound/MasterOutput.h"

namespace ry {

struct KitSet;

enum class ExportSource { kPattern, kSong };
enum class SampleFormat { kWav16, kWav24, kWavFloat, kFlac16, kFlac24 };

struct ExportChoices {
  ExportSource source = ExportSource::kPattern;
  int loops = 1;
  SampleFormat format = SampleFormat::kWav16;
  int rate = 44100;
  // The window's master level and limiter, which a mix goes through as playback does; the
  // settings store and the command line leave it at its defaults.
  MasterOutput master;
  // The user kit the mix plays (null: the built-in kit); never kept in the settings store.
  std::shared_ptr<const KitSet> kit;
};

inline constexpr int kExportRates[] = {44100, 48000, 96000};
inline constexpr int kMaxExportLoops = 999;

struct SampleFormatInfo {
  SampleFormat format;
  const char* key;        // command line and settings: "wav16"
  const char* caption;    // the dialog: "WAV 16-bit"
  const char* extension;  // ".wav" or ".flac"
  int bits;               // 16, 24, or 32 for float
  bool flac;
  bool floating;
};

std::span<const SampleFormatInfo> sampleFormats();
const SampleFormatInfo& formatInfo(SampleFormat format);
std::optional<SampleFormat> formatFromKey(std::string_view key);
bool isExportRate(int rate);

// Choices kept in the settings store as text; anything unreadable falls back to the default.
struct ExportChoiceText {
  std::string source, loops, format, rate;
};
ExportChoiceText choicesToText(const ExportChoices& choices);
ExportChoices choicesFromText(const ExportChoiceText& text);

}  // namespace ry
