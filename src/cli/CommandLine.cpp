// Parsing the arguments, and the render command: the beat opened as a plain document (the window's
// file checks and opening rules, without the window) and played by the window's export code.
#include "cli/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

#include "BuildInfo.h"
#include "cli/InterruptSignals.h"
#include "cli/ProgressLine.h"
#include "document/BeatDocument.h"
#include "export/MidiExport.h"
#include "export/MixExport.h"
#include "export/ReadFiles.h"
#include "files/AtomicFile.h"
#include "files/ProjectFile.h"
#include "files/SameFile.h"

#include <sys/statvfs.h>

namespace ry {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 127, such as those of UTF-8
// names.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Only s is lowered, so tail must be given in lower case. The test is strictly longer: a name that
// is just ".drm" does not end in ".drm", so at least one character must come before the extension.
bool endsWith(const std::string& s, const std::string& tail) {
  const std::string l = lower(s);
  return l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
}

// Matches a project name only as long as kProjectExtension is written in lower case, since
// endsWith lowers only the name.
bool isPatternOrSong(const std::string& s) {
  return endsWith(s, ".drm") || endsWith(s, ".sng") || endsWith(s, kProjectExtension);
}

// The whole text must be the number: "48000" passes, while "48000x" fails because end stops at the
// x. "" and values outside int's range fail through ec.
bool toInt(const std::string& text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Every other field keeps its default, so a caller reads only action and error.
CommandLine usageError(std::string why) {
  CommandLine cl;
  cl.action = CommandLine::Action::kUsageError;
  cl.error = std::move(why);
  return cl;
}

// args[0] is "render", so the loop starts at 1. The Given flags record explicit choices, so later
// checks against the output type can tell them apart from defaults.
CommandLine parseRender(const std::vector<std::string>& args) {
  CommandLine cl;
  cl.action = CommandLine::Action::kRender;
  RenderRequest& r = cl.render;
  bool formatGiven = false, rateGiven = false, loopsGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    // Only long options split at '=': "--rate=48000" gives arg "--rate" and value "48000". "-o=x"
    // stays whole and is refused below as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        hasValue = true;
      }
    }
    const bool takesValue = arg == "-o" || arg == "--output" || arg == "--rate" ||
                            arg == "--format" || arg == "--loops" || arg == "--kit";
    // Without "=", the value is the next argument and is consumed. "--kit" as the last argument
    // yields "--kit needs a value".
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) return usageError(arg + " needs a value");
      value = args[++i];
    }
    if (arg == "-o" || arg == "--output") {
      r.output = value;
    } else if (arg == "--rate") {
      if (!toInt(value, r.choices.rate) || !isExportRate(r.choices.rate)) {
        return usageError("the rate must be 44100, 48000 or 96000, not \"" + value + "\"");
      }
      rateGiven = true;
    } else if (arg == "--format") {
      const auto format = formatFromKey(value);
      if (!format) {
        return usageError("the format must be wav16, wav24, float, flac16 or flac24, not \"" +
                          value + "\"");
      }
      r.choices.format = *format;
      formatGiven = true;
    } else if (arg == "--loops") {
      if (!toInt(value, r.choices.loops) || r.choices.loops < 1 ||
          r.choices.loops > kMaxExportLoops) {
        return usageError("the loops must be a number from 1 to " +
                          std::to_string(kMaxExportLoops) + ", not \"" + value + "\"");
      }
      loopsGiven = true;
    } else if (arg == "--normalise" || arg == "--normalize") {
      r.normalise = true;
    } else if (arg == "--kit") {
      if (value.empty()) return usageError("--kit needs a kit folder or file");
      r.kit = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg);
    } else if (r.input.empty()) {
      r.input = arg;
    } else {
      return usageError("one input file only, not also \"" + arg + "\"");
    }
  }
  if (r.input.empty()) return usageError("render needs an input file");
  if (!isPatternOrSong(r.input)) {
    return usageError(
        "the input must be a pattern (.drm), song (.sng) or project (.rytmora-project) file");
  }
  if (r.output.empty()) return usageError("render needs an output file: -o OUT");
  // A project file renders as a song, and both refuse --loops.
  r.song = endsWith(r.input, ".sng") || endsWith(r.input, kProjectExtension);
  r.choices.source = r.song ? ExportSource::kSong : ExportSource::kPattern;
  if (r.song && loopsGiven) return usageError("--loops is for a pattern; a song plays once");
  // The output's extension, not --format, chooses between MIDI and sound. Only the sound-file
  // options are refused for MIDI; --kit and --loops still apply.
  if (endsWith(r.output, ".mid")) {
    r.midi = true;
    if (formatGiven || rateGiven || r.normalise) {
      return usageError("--format, --rate and --normalise are for sound files, not MIDI");
    }
  } else if (endsWith(r.output, ".wav") || endsWith(r.output, ".flac")) {
    const bool flac = endsWith(r.output, ".flac");
    // The default format follows the extension. An explicit one must agree with it: "--format
    // wav24" with OUT.flac is refused.
    if (!formatGiven) r.choices.format = flac ? SampleFormat::kFlac16 : SampleFormat::kWav16;
    if (formatInfo(r.choices.format).flac != flac) {
      return usageError(std::string("the format ") + formatInfo(r.choices.format).key +
                        " does not fit a " + (flac ? ".flac" : ".wav") + " file");
    }
  } else {
    return usageError("the output must end in .wav, .flac or .mid");
  }
  return cl;
}

// "1:02:03" or "2:03".
std::string durationText(double seconds) {
  // Rounds up so a partial second counts: 59.2 s gives "1:00", and 3725 s gives "1:02:05".
  const auto total = static_cast<long long>(std::ceil(seconds));
  char text[48];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

std::string bytesText(std::uint64_t bytes) {
  char text[48];
  // Binary units: 1 << 30 bytes prints "1.0 GB". Anything below it is in MB, so 512 KiB prints
  // "0.5 MB".
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

// Free space for this user in the folder that receives `path`; nullopt when unknown.
std::optional<std::uint64_t> freeBytesFor(const std::string& path) {
  // Uses the folder of whatever writeTargetOf gives for path; a bare file name means the current
  // folder.
  const std::filesystem::path target(writeTargetOf(path));
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts the blocks free to unprivileged users and f_frsize is their size, so their
  // product is the usable room in bytes.
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// A render this long or longer says how long it is even when no progress line is shown.
constexpr double kLongRenderSeconds = 3600;

}  // namespace

// "render" must come first to select the render parser. Otherwise help and version are searched
// for anywhere in args, so they win over any other argument, even a bad one.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "render") return parseRender(args);
  CommandLine cl;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      cl.action = CommandLine::Action::kHelp;
      return cl;
    }
    if (arg == "--version" || arg == "-V") {
      cl.action = CommandLine::Action::kVersion;
      return cl;
    }
  }
  for (const std::string& arg : args) {
    // Long options other than help and version are refused. Single-dash ones pass through to rest
    // for the toolkit.
    if (arg.rfind("--", 0) == 0) return usageError("unknown option " + arg);
    // An argument that names no pattern, song or project is handed on in rest rather than refused,
    // so a file with another extension reaches the toolkit.
    if (arg.empty() || arg[0] == '-' || !isPatternOrSong(arg)) {
      // The toolkit's own options (-platform xcb, -style ...) and their values.
      cl.rest.push_back(arg);
      continue;
    }
    if (!cl.openFile.empty()) return usageError("one file only, not also \"" + arg + "\"");
    cl.openFile = arg;
    // A project file opens with openSong false; only a .sng name sets it.
    cl.openSong = endsWith(arg, ".sng");
  }
  return cl;
}

std::string usageText() {
  return "usage: rytmora [FILE.drm|FILE.sng|FILE.rytmora-project]\n"
         "       rytmora render IN.drm|IN.sng -o OUT.wav|OUT.flac|OUT.mid [--rate R]\n"
         "               [--format wav16|wav24|float|flac16|flac24] [--loops N] [--normalise]\n"
         "               [--kit DIR|FILE]\n"
         "       rytmora render IN.rytmora-project -o OUT ...\n"
         "       rytmora --help | --version\n";
}

std::string helpText() {
  return usageText() +
         "\n"
         "Rytmora is a drum machine: eight channels of thirty-two steps, a built-in kit of\n"
         "twenty-one sounds, sixteen pattern slots and a song list.\n"
         "\n"
         "  rytmora                 opens the window.\n"
         "  rytmora FILE.drm        opens the window and the pattern file, as Open Pattern does.\n"
         "  rytmora FILE.sng        opens the window and the song file, as Open Song does.\n"
         "  rytmora FILE.rytmora-project\n"
         "                          opens the window and the project, as Open Project does.\n"
         "\n"
         "  rytmora render IN -o OUT\n"
         "      writes what the window plays, without a display or a sound device. A pattern\n"
         "      (.drm) plays with its own sounds, volume, pan and pitch; a song (.sng) plays its\n"
         "      list once through, as Song mode does (with an empty list, the pattern once; a\n"
         "      project's pattern is the one it was saved with, and a note says so).\n"
         "      Sounds still ringing after the last step are kept until they end.\n"
         "      OUT.wav and OUT.flac get the stereo mix; OUT.mid gets a Standard MIDI File\n"
         "      (type 1, one track per channel, 480 ticks per quarter note, General MIDI drum\n"
         "      notes on channel 10, velocity from each channel's volume).\n"
         "\n"
         "      -o, --output OUT  the file to write; it is replaced only once complete.\n"
         "      --rate R          44100 (default), 48000 or 96000 samples per second.\n"
         "      --format F        wav16 (default for .wav), wav24, float (32-bit float WAV),\n"
         "                        flac16 (default for .flac) or flac24. 16-bit is dithered.\n"
         "      --loops N         times through the pattern, 1 (default) to 999.\n"
         "      --kit KIT         play a user kit: a folder holding rytmora-kit.txt or a\n"
         "                        Hydrogen drumkit.xml, one of those files, or an .sfz file.\n"
         "                        Without it the beat plays the kit saved beside it, if any.\n"
         "      --normalise       scale a mix that goes beyond full scale to a peak of -0.1 dBFS;\n"
         "                        without it such a mix is written as it is and a warning says\n"
         "                        by how much it goes over.\n"
         "      A mix longer than a WAV file can hold (4 GiB of samples, about 6.8 hours at\n"
         "      44.1 kHz 16-bit) is written as RF64, and a note says so; one longer than a FLAC\n"
         "      file can count is refused.\n"
         "      A progress line is shown on standard error when it is a terminal, with the\n"
         "      mix's length; a mix of an hour or more says its length in any case, and one\n"
         "      larger than the free space of its folder is refused before it starts.\n"
         "      An OUT that is IN itself (through a symbolic or hard link) is refused.\n"
         "      Interrupted (SIGINT, SIGTERM, SIGHUP), a render removes its unfinished file;\n"
         "      one killed outright leaves it for the next render into that folder to remove.\n"
         "\n"
         "  -h, --help              prints this text.\n"
         "  -V, --version           prints the version.\n"
         "\n"
         "Exit status: 0 done; 1 a file could not be read (damaged or missing: the message names\n"
         "the file and the fault) or written; 2 wrong usage.\n";
}

std::string versionText() {
  return std::string("rytmora ") + kProgramVersion + "\n";
}

// The same-file check runs before any cleanup or writing. The InterruptSignals object lives for
// the whole render; after it, a caught signal is reported here and handed to endByCaughtSignal.
// When no signal was caught, the render's own exit code is returned.
int runRender(const RenderRequest& request, std::ostream& err, bool progress) {
  // Through a symbolic link or as a hard link, the output may be the input itself: writing it
  // would destroy the file being rendered.
  if (sameFile(request.input, request.output)) {
    err << "rytmora: \"" << request.output << "\" is the input file \"" << request.input
        << "\" itself (through a link); writing it would destroy it. Choose another output.\n";
    return kExitFileFault;
  }
  // What killed renders into this folder left behind; a render of our own stops on a signal and
  // removes its own.
  const std::filesystem::path target(writeTargetOf(request.output));
  removeStaleTemporaries(target.has_parent_path() ? target.parent_path().string() : ".");
  InterruptSignals signals;
  const int done = renderToFile(request, err, progress);
  if (InterruptSignals::caught() != 0) {
    err << "rytmora: interrupted; \"" << request.output << "\" was not written.\n";
    signals.endByCaughtSignal();
  }
  return done;
}

// Order: open the beat, print its notes, refuse an output that any read file shares, then export
// either MIDI or the mix.
int renderToFile(const RenderRequest& request, std::ostream& err, bool progress) {
  // The beat as the window would open it; a user kit is converted once, straight to the rate of
  // the file.
  DocumentOptions options;
  options.sampleRate = request.choices.rate;
  options.kitOverride = request.kit;
  DocumentOpen opened = openBeatDocument(request.input, options);
  if (!opened.document) {
    err << opened.error << '\n' << std::flush;
    return kExitFileFault;
  }
  const BeatDocument& document = *opened.document;
  for (const std::string& note : document.notes) err << note << '\n' << std::flush;
  ExportChoices choices = request.choices;
  choices.kit = document.kit;
  // The input joins the document's own sources, so the check below covers every file the export
  // reads, including the kit's.
  std::vector<std::string> beatFiles = document.sources;
  beatFiles.push_back(request.input);
  if (const std::string read =
          readFileAt(request.output, filesAnExportReads(beatFiles, choices.kit.get()));
      !read.empty()) {
    err << "rytmora: \"" << request.output << "\" is the file \"" << read
        << "\" the render reads (through a link); writing it would destroy it. Choose another "
           "output.\n";
    return kExitFileFault;
  }
  ProgressLine line(progress ? &err : nullptr);
  // Returns false once a signal has been caught; otherwise it advances the progress line and
  // returns true.
  const auto report = [&line](double done) {
    if (InterruptSignals::caught() != 0) return false;
    line.update(done);
    return true;
  };

  if (request.midi) {
    std::string why;
    line.begin("rytmora: rendering " + request.output);
    const bool ok = exportMidi(document.beat, choices, request.output, &why, report);
    line.end();
    if (ok) return kExitOk;
    // An interrupted MIDI export prints nothing here, because runRender reports the interruption.
    if (InterruptSignals::caught() != 0) return kExitFileFault;
    err << "Could not export MIDI \"" << request.output << "\": " << why << ".\n";
    return kExitFileFault;
  }

  // The length is known before a frame is rendered: it is said, and a mix the disk cannot take is
  // refused rather than left to fill it.
  const SampleFormatInfo& format = formatInfo(request.choices.format);
  // Length and size come from mixFramesAtMost before rendering, so they are upper bounds.
  const std::int64_t frames = mixFramesAtMost(document.beat, request.choices);
  const double seconds = static_cast<double>(frames) / request.choices.rate;
  // Two channels of bits/8 bytes each: one second at 44100 Hz in 16-bit is 44100 × 2 × 2 = 176400
  // bytes. FLAC compresses, so its figure is an upper bound ("under").
  const std::uint64_t pcmBytes = static_cast<std::uint64_t>(frames) * 2 * (format.bits / 8);
  const std::string length = "at most " + durationText(seconds) + ", " +
                             (format.flac ? "under " : "about ") + bytesText(pcmBytes);
  if (!progress && seconds >= kLongRenderSeconds) {
    err << "rytmora: note: the mix lasts " << length << ".\n";
  }
  // Applies only to uncompressed formats. When the free space is unknown (nullopt), the render
  // goes ahead.
  if (const auto room = freeBytesFor(request.output); !format.flac && room && pcmBytes > *room) {
    err << "Could not export the mix \"" << request.output << "\": it needs about "
        << bytesText(pcmBytes) << " (" << durationText(seconds) << ") and its folder has "
        << bytesText(*room) << " free.\n";
    return kExitFileFault;
  }

  // The loop runs at most twice: first at gain 1, then, only when the mix peaks above 1 and
  // --normalise was given, at a gain that puts the peak at kNormalisedPeakDb.
  float gain = 1.0f;
  for (;;) {
    line.begin("rytmora: rendering " + request.output + " (" + length + ")");
    const MixExportResult result = exportMix(document.beat, choices, request.output, gain, report);
    line.end();
    if (result.cancelled) return kExitFileFault;
    if (!result.written) {
      err << "Could not export the mix \"" << request.output << "\": " << result.error << ".\n";
      return kExitFileFault;
    }
    // The note is printed on the first pass only, so a second pass does not repeat it.
    if (!result.note.empty() && gain == 1.0f) err << "rytmora: note: " << result.note << ".\n";
    // A second pass always ends here, whatever its peak.
    if (result.mix.peak <= 1.0f || gain != 1.0f) return kExitOk;
    char db[32];
    std::snprintf(db, sizeof db, "%+.1f", peakDbfs(result.mix.peak));
    if (!request.normalise) {
      err << "rytmora: warning: the mix peaks at " << db << " dBFS, beyond full scale"
          << (formatInfo(request.choices.format).floating ? "" : ", and is clipped in the file")
          << "; --normalise scales it down.\n";
      return kExitOk;
    }
    // For a peak of 2.0, gain becomes 10^(kNormalisedPeakDb/20) / 2, which scales the new peak to
    // exactly that level.
    gain = static_cast<float>(std::pow(10.0, kNormalisedPeakDb / 20.0) / result.mix.peak);
  }
}

}  // namespace ry
