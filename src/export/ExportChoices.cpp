// The export formats and the text form of the choices.
#include "export/ExportChoices.h"

#include <algorithm>
#include <charconv>

namespace ry {

namespace {
// The one table of formats; each lookup below scans it in order, so a key or format listed twice
// resolves to its first entry.
constexpr SampleFormatInfo kFormats[] = {
    {SampleFormat::kWav16, "wav16", "WAV 16-bit", ".wav", 16, false, false},
    {SampleFormat::kWav24, "wav24", "WAV 24-bit", ".wav", 24, false, false},
    {SampleFormat::kWavFloat, "float", "WAV 32-bit float", ".wav", 32, false, true},
    {SampleFormat::kFlac16, "flac16", "FLAC 16-bit", ".flac", 16, true, false},
    {SampleFormat::kFlac24, "flac24", "FLAC 24-bit", ".flac", 24, true, false},
};

// Reads the whole text as a decimal int; "12x", an empty text or a value beyond int's range gives
// nullopt rather than partial digits.
std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

std::span<const SampleFormatInfo> sampleFormats() {
  return kFormats;
}

// A format not in the table falls back to the first entry, WAV 16-bit, so a reference is returned
// in every case.
const SampleFormatInfo& formatInfo(SampleFormat format) {
  for (const auto& info : kFormats) {
    if (info.format == format) return info;
  }
  return kFormats[0];
}

// Keys match exactly, case included: "WAV16" gives nullopt.
std::optional<SampleFormat> formatFromKey(std::string_view key) {
  for (const auto& info : kFormats) {
    if (key == info.key) return info.format;
  }
  return std::nullopt;
}

bool isExportRate(int rate) {
  return std::find(std::begin(kExportRates), std::end(kExportRates), rate) !=
         std::end(kExportRates);
}

ExportChoiceText choicesToText(const ExportChoices& choices) {
  return {choices.source == ExportSource::kSong ? "song" : "pattern", std::to_string(choices.loops),
          formatInfo(choices.format).key, std::to_string(choices.rate)};
}

// Each field keeps its default unless its own text reads back valid, so one bad field does not
// spoil the others.
ExportChoices choicesFromText(const ExportChoiceText& text) {
  ExportChoices choices;
  if (text.source == "song") choices.source = ExportSource::kSong;
  // Loops outside 1..999, such as "0" or "1000", leave the default of 1.
  if (const auto loops = number(text.loops); loops && *loops >= 1 && *loops <= kMaxExportLoops) {
    choices.loops = *loops;
  }
  if (const auto format = formatFromKey(text.format)) choices.format = *format;
  // Only 44100, 48000 or 96000 is taken; "22050" leaves 44100.
  if (const auto rate = number(text.rate); rate && isExportRate(*rate)) choices.rate = *rate;
  return choices;
}

}  // namespace ry
