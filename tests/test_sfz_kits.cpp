// SFZ kits as libraries write them: each opcode read into the kit's plan, #define and #include
// with their limits, the faults turned down with a bounded message; on disk, a library laid out
// as Programs/ beside Samples/ loads, while a kit held in a project keeps to its own files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "files/KitLoader.h"
#include "files/KitReaders.h"
#include "files/SfzGenerated.h"
#include "files/SfzReader.h"
#include "sound/SoundDecode.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace ry::test {
namespace {

// The instrument playing MIDI note `note`, wherever it went (a place or, beyond the 21, the
// extras); null when none.
const KitPlace* onNote(const KitPlan& plan, int note) {
  // Searches filled places before the extras and returns the first match, so a place wins over an
  // extra on the same note; extras are checked without the filled test. Null lets callers write
  // ASSERT_TRUE(onNote(...)) or EXPECT_FALSE(onNote(...)).
  for (const KitPlace& p : plan.places) {
    if (p.filled && p.midiNote == note) return &p;
  }
  for (const KitPlace& p : plan.extra) {
    if (p.midiNote == note) return &p;
  }
  return nullptr;
}

// Each note ends in a newline, so a test can look for a note's whole last word followed by "\n",
// as the ignored-names case does; no notes gives an empty string.
std::string allNotes(const KitPlan& plan) {
  std::string out;
  for (const std::string& n : plan.notes) out += n + "\n";
  return out;
}

// Decibels to an amplitude factor as 10^(db/20): -6 dB gives about 0.501, -10 dB about 0.316, 0 dB
// exactly 1.
float dbGain(double db) {
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

// An #include reader over files held in a map, by name; the name is the file's id.
SfzIncludeReader served(const std::map<std::string, std::string>& files) {
  // The map is captured by value, so the reader stays usable after the caller's map is gone. A
  // name not in the map sets the error and returns false; a found one gets its path as id, which
  // is the name the reader's messages quote.
  return [files](const std::string& path, SfzIncluded& out, std::string& error) {
    const auto it = files.find(path);
    if (it == files.end()) {
      error = "there is no such file";
      return false;
    }
    out.id = path;
    out.text = it->second;
    return true;
  };
}

// Binary mode writes the bytes unchanged; the stream is a temporary, closed at the end of the
// statement, and a failed open is not reported.
void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `seconds` of a sine at `hz`, as 16-bit WAV bytes at 44.1 kHz.
void writeSine(const fs::path& path, double hz, double seconds) {
  const int rate = 44100;
  // Truncates to whole frames: 0.3 s at 44100 gives 13230 frames.
  const auto frames = static_cast<std::int32_t>(seconds * rate);
  std::string b = "RIFF";
  // Appends v little-endian, lowest byte first, in `bytes` bytes, as WAV headers and samples need.
  const auto put = [&b](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The RIFF size counts what follows it: "WAVE" (4), the fmt chunk with its header (24) and the
  // data header (8) make 36, plus the sample bytes; 13230 frames give 36 + 26460 = 26496.
  put(36 + 2 * frames, 4);
  b += "WAVEfmt ";
  // The fmt chunk: 16 bytes long, format 1 (PCM), one channel, the rate, 2 * rate bytes a second,
  // 2 bytes a frame, 16 bits a sample.
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(2 * rate, 4), put(2, 2), put(16, 2);
  b += "data";
  put(2 * frames, 4);
  for (std::int32_t i = 0; i < frames; ++i) {
    // Half of full scale, so samples peak near 16384 and never reach the 16-bit limits.
    const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
    // Rounded to int16 and then taken as uint16 so the two's-complement bits of negative samples
    // reach put unchanged.
    put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
  }
  writeText(path, b);
}

// ---- Each opcode into the plan ----

TEST(SfzReader, EachOpcodeIsReadIntoTheKitsPlan) {
  // Each case pairs a label, the SFZ text and a check run on the plan that text reads into.
  struct Case {
    const char* what;
    std::string sfz;
    std::function<void(const KitPlan&)> check;
  };
  const std::vector<Case> cases = {
      {"a header in capitals keeps its region", "<Region> sample=k.wav key=36\n",
       [](const KitPlan& p) {
         ASSERT_TRUE(p.places[0].filled);
         EXPECT_EQ(p.places[0].file, "k.wav");
         EXPECT_EQ(p.places[0].midiNote, 36);
         EXPECT_TRUE(p.places[0].layers.empty());  // one plain sound
       }},
      {"a range with its centre inside is one instrument at the centre",
       "<region> sample=tom.wav lokey=47 hikey=50 pitch_keycenter=48\n",
       [](const KitPlan& p) {
         const KitPlace* tom = onNote(p, 48);
         ASSERT_TRUE(tom);
         EXPECT_EQ(tom, &p.places[18]);  // the high tom, not the Crash place
         EXPECT_FALSE(p.places[13].filled);
         EXPECT_FALSE(onNote(p, 49));
         EXPECT_FLOAT_EQ(tom->pitchCents, 0.0f);
       }},
      {"a range without a centre plays each drum key, pitched from middle C",
       "<region> sample=tom.wav lokey=47 hikey=49\n",
       [](const KitPlan& p) {
         ASSERT_TRUE(onNote(p, 47) && onNote(p, 48) && onNote(p, 49));
         // Without pitch_keycenter the centre is middle C, note 60: 47 - 60 = -13 semitones, -1300
         // cents; 49 gives -1100.
         EXPECT_FLOAT_EQ(onNote(p, 47)->pitchCents, -1300.0f);
         EXPECT_FLOAT_EQ(onNote(p, 49)->pitchCents, -1100.0f);
       }},
      {"tune is in cents and transpose in semitones",
       "<region> sample=s.wav key=38 tune=-30 transpose=2\n",
       [](const KitPlan& p) { EXPECT_FLOAT_EQ(onNote(p, 38)->pitchCents, 170.0f); }},
      {"the pitch counts from the centre, pitch_keytrack cents a key",
       "<region> sample=s.wav key=38 pitch_keycenter=36\n"
       "<region> sample=t.wav key=40 pitch_keycenter=36 pitch_keytrack=50\n"
       "<region> sample=u.wav key=37 pitch_keycenter=40 pitch_keytrack=0 tune=5\n",
       [](const KitPlan& p) {
         // Key 38 from centre 36 at the default 100 cents a key is 200; key 40 from 36 at 50 cents
         // a key is 4 * 50 = 200; pitch_keytrack=0 leaves only tune=5.
         EXPECT_FLOAT_EQ(onNote(p, 38)->pitchCents, 200.0f);
         EXPECT_FLOAT_EQ(onNote(p, 40)->pitchCents, 200.0f);
         EXPECT_FLOAT_EQ(onNote(p, 37)->pitchCents, 5.0f);
       }},
      {"velocity layers, the loudest first, meeting halfway between their ends",
       "<region> sample=soft.wav key=38 lovel=0 hivel=63\n"
       "<region> sample=hard.wav key=38 lovel=64 hivel=127 volume=-6\n",
       [](const KitPlan& p) {
         const KitPlace* s = onNote(p, 38);
         ASSERT_TRUE(s);
         ASSERT_EQ(s->layers.size(), 2u);
         EXPECT_EQ(s->file, "hard.wav");
         EXPECT_EQ(s->layers[0].file, "hard.wav");
         EXPECT_EQ(s->layers[1].file, "soft.wav");
         // The soft layer ends at 63 and the hard one starts at 64; they meet at 63.5, which on
         // the 0..1 scale is 63.5 / 127, just over 0.5.
         EXPECT_FLOAT_EQ(s->layers[0].minVelocity, 63.5f / 127);
         EXPECT_FLOAT_EQ(s->layers[0].maxVelocity, 1.0f);
         EXPECT_FLOAT_EQ(s->layers[1].minVelocity, 0.0f);
         EXPECT_FLOAT_EQ(s->layers[1].maxVelocity, 63.5f / 127);
         // Each layer plays at its own volume: the place's gain times the layer's.
         EXPECT_NEAR(s->gain, dbGain(-6), 1e-6);
         // The place takes the loudest layer's -6 dB, so the hard layer's own gain is 1 and the
         // soft layer's is 1 / dbGain(-6), bringing its product back to 1.
         EXPECT_NEAR(s->gain * s->layers[0].gain, dbGain(-6), 1e-6);
         EXPECT_NEAR(s->gain * s->layers[1].gain, 1.0f, 1e-6);
       }},
      {"a layer's gain is every volume, the amplitude and the layer's place in the headers",
       "<global> global_volume=-1\n<master> master_volume=-2\n<group> group_volume=-3 volume=-4\n"
       "<region> sample=k.wav key=36 amplitude=50 pan=-40\n",
       [](const KitPlan& p) {
         // The four volumes add up to -1 - 2 - 3 - 4 = -10 dB and amplitude=50 halves that;
         // pan=-40 is read on a -1..1 scale as -0.4.
         EXPECT_NEAR(p.places[0].gain, dbGain(-10) * 0.5f, 1e-6);
         EXPECT_FLOAT_EQ(p.places[0].pan, -0.4f);
       }},
      {"offset is the first frame, end the last (inclusive)",
       "<region> sample=k.wav key=36 offset=100 end=199\n",
       [](const KitPlan& p) {
         ASSERT_EQ(p.places[0].layers.size(), 1u);
         // end is inclusive: frames 100 through 199 are 199 - 100 + 1 = 100 frames.
         EXPECT_EQ(p.places[0].layers[0].offset, 100u);
         EXPECT_EQ(p.places[0].layers[0].frames, 100u);
       }},
      {"end=0 and end=-1 silence their region, and so does an end before the offset",
       "<region> sample=a.wav key=36 lovel=0 hivel=40 end=0\n"
       "<region> sample=b.wav key=36 lovel=41 hivel=80 end=-1\n"
       "<region> sample=c.wav key=36 lovel=81 hivel=127 offset=50 end=10\n"
       "<region> sample=d.wav key=38 end=1000\n",
       [](const KitPlan& p) {
         const KitPlace* k = onNote(p, 36);
         ASSERT_TRUE(k);
         ASSERT_EQ(k->layers.size(), 3u);
         // All three velocity layers stay in the place but play the generated silence.
         for (const KitLayerPlan& l : k->layers) EXPECT_EQ(l.file, "*silence");
         ASSERT_EQ(onNote(p, 38)->layers.size(), 1u);
         // Without an offset, end=1000 keeps frames 0 through 1000, that is 1001.
         EXPECT_EQ(onNote(p, 38)->layers[0].frames, 1001u);
       }},
      {"a round robin: seq_length on the instrument, seq_position on each layer",
       "<group> key=38 seq_length=3\n<region> sample=a.wav seq_position=1\n"
       "<region> sample=b.wav seq_position=2\n<region> sample=c.wav seq_position=3\n",
       [](const KitPlan& p) {
         const KitPlace* s = onNote(p, 38);
         ASSERT_TRUE(s);
         // seq_length is set on the <group> and still reaches the instrument made from its
         // regions.
         EXPECT_EQ(s->sequenceLength, 3);
         std::map<std::string, int> turns;
         for (const KitLayerPlan& l : s->layers) turns[l.file] = l.sequencePosition;
         EXPECT_EQ(turns, (std::map<std::string, int>{{"a.wav", 1}, {"b.wav", 2}, {"c.wav", 3}}));
       }},
      {"random choice by lorand and hirand",
       "<region> sample=a.wav key=42 hirand=0.25\n<region> sample=b.wav key=42 lorand=0.25\n",
       [](const KitPlan& p) {
         const KitPlace* h = onNote(p, 42);
         ASSERT_TRUE(h);
         ASSERT_EQ(h->layers.size(), 2u);
         EXPECT_FLOAT_EQ(h->layers[0].randomLow, 0.25f);  // b.wav, the later of equal velocity
         EXPECT_FLOAT_EQ(h->layers[0].randomHigh, 1.0f);
         EXPECT_FLOAT_EQ(h->layers[1].randomLow, 0.0f);
         EXPECT_FLOAT_EQ(h->layers[1].randomHigh, 0.25f);
         // Split random ranges choose one region, so no note says they would sound together.
         EXPECT_EQ(allNotes(p).find("sound together"), std::string::npos) << allNotes(p);
       }},
      {"pitch_random detunes each hit", "<region> sample=a.wav key=36 pitch_random=20\n",
       [](const KitPlan& p) { EXPECT_FLOAT_EQ(p.places[0].randomPitchCents, 20.0f); }},
      {"release and other non-hit regions take no place, said once",
       "<region> sample=k.wav key=36\n"
       "<region> sample=rel.wav key=42 trigger=release\n"
       "<region> sample=rel2.wav key=46 trigger=release_key\n"
       "<region> sample=f.wav key=38 trigger=first\n<region> sample=l.wav key=40 trigger=legato\n"
       "<region> sample=hat.wav key=44 trigger=attack\n",
       [](const KitPlan& p) {
         // Only trigger=attack (key 44) takes a place here; the four others are counted in a
         // single note rather than one each.
         EXPECT_FALSE(onNote(p, 42) || onNote(p, 46) || onNote(p, 38) || onNote(p, 40));
         ASSERT_TRUE(onNote(p, 44));
         EXPECT_EQ(onNote(p, 44)->file, "hat.wav");
         const std::string notes = allNotes(p);
         EXPECT_NE(notes.find("4 regions that sound on other than a hit (trigger=first, legato, "
                              "release, release_key) take no place"),
                   std::string::npos)
             << notes;
       }},
      {"amp_velcurve_N points, from 0 at 0 to 1 at 127 unless given",
       "<region> sample=k.wav key=36 amp_velcurve_64=0.5 amp_velcurve_100=0.9\n"
       "<region> sample=s.wav key=38 amp_velcurve_0=0.2 amp_velcurve_127=0.8\n",
       [](const KitPlan& p) {
         using Curve = std::vector<std::pair<float, float>>;
         // The given points are framed by the defaults, 0 at velocity 0 and 1 at 127; velocity 64
         // sits at 64 / 127, about 0.504.
         EXPECT_EQ(onNote(p, 36)->velocityCurve,
                   (Curve{{0.0f, 0.0f}, {64 / 127.0f, 0.5f}, {100 / 127.0f, 0.9f}, {1.0f, 1.0f}}));
         // When both ends are given, no default end point is added, so the curve has two points.
         EXPECT_EQ(onNote(p, 38)->velocityCurve, (Curve{{0.0f, 0.2f}, {1.0f, 0.8f}}));
       }},
      {"amp_veltrack shapes the default curve, (v/127)^2 at 100",
       "<region> sample=k.wav key=36 amp_veltrack=0\n<region> sample=s.wav key=38 amp_veltrack=50\n"
       "<region> sample=h.wav key=42 amp_veltrack=100\n",
       [](const KitPlan& p) {
         // amp_veltrack=0 gives a curve that stays at 1 at every velocity.
         const auto& flat = onNote(p, 36)->velocityCurve;
         ASSERT_FALSE(flat.empty());
         for (const auto& [v, a] : flat) EXPECT_FLOAT_EQ(a, 1.0f) << v;
         const auto& half = onNote(p, 38)->velocityCurve;
         ASSERT_FALSE(half.empty());
         EXPECT_FLOAT_EQ(half.front().second, 0.5f);  // half of the way down at velocity 0
         EXPECT_FLOAT_EQ(half.back().second, 1.0f);
         const auto& squared = onNote(p, 42)->velocityCurve;
         ASSERT_FALSE(squared.empty());
         // At 100 each point's amplitude equals the square of its velocity on the 0..1 scale.
         for (const auto& [v, a] : squared) EXPECT_NEAR(a, v * v, 1e-5f) << v;
       }},
      {"group and off_by: the open hat is cut by the closed hat's group",
       "<region> sample=closed.wav key=42 group=1\n"
       "<region> sample=open.wav key=46 group=2 off_by=1\n"
       "<region> sample=k.wav key=36 group=7\n",
       [](const KitPlan& p) {
         // Group 1 is named by an off_by, so it keeps its choke group; nothing names the closed
         // hat's cutter, so it is cut by nothing.
         EXPECT_EQ(onNote(p, 42)->chokeGroup, 1);
         EXPECT_TRUE(onNote(p, 42)->chokedBy.empty());
         EXPECT_EQ(onNote(p, 46)->chokedBy, std::vector<int>{1});
         // Groups no off_by names cut nothing: they stay out of the choke groups.
         EXPECT_EQ(onNote(p, 46)->chokeGroup, 0);
         // Group 7 is named by no off_by, so like group 2 it is left at 0.
         EXPECT_EQ(onNote(p, 36)->chokeGroup, 0);
       }},
      {"note_polyphony", "<region> sample=k.wav key=36 note_polyphony=2\n",
       [](const KitPlan& p) { EXPECT_EQ(p.places[0].polyphony, 2); }},
      {"*sine at the key's pitch and *silence are kept to be made",
       "<region> sample=*sine key=69\n<region> sample=*silence key=36\n"
       "<region> sample=*saw key=38\n",
       [](const KitPlan& p) {
         ASSERT_TRUE(onNote(p, 69));
         EXPECT_EQ(onNote(p, 69)->file, "*sine");
         EXPECT_FLOAT_EQ(onNote(p, 69)->pitchCents, 900.0f);  // A4 from middle C
         EXPECT_EQ(onNote(p, 36)->file, "*silence");
         // *saw is not a generated sound, so it takes no place and is named in a note instead.
         EXPECT_FALSE(onNote(p, 38));
         EXPECT_NE(allNotes(p).find("does not generate were left out: *saw"), std::string::npos)
             << allNotes(p);
       }},
      {"default_path with backslashes and \"..\", and an absolute sample kept as it is",
       "<control> default_path=..\\Samples\\\n<region> sample=Kick\\k.wav key=36\n"
       "<region> sample=/abs/s.wav key=38\n",
       [](const KitPlan& p) {
         // Backslashes in default_path and in the sample become slashes and the path is put in
         // front; an absolute sample ignores default_path.
         EXPECT_EQ(p.places[0].file, "../Samples/Kick/k.wav");
         EXPECT_EQ(onNote(p, 38)->file, "/abs/s.wav");
       }},
      {"a later <control> changes default_path for the regions after it",
       "<control> default_path=a/\n<region> sample=k.wav key=36\n"
       "<control> default_path=b/\n<region> sample=s.wav key=38\n",
       [](const KitPlan& p) {
         // Each region takes the default_path in force where it stands, not the last one in the
         // file.
         EXPECT_EQ(onNote(p, 36)->file, "a/k.wav");
         EXPECT_EQ(onNote(p, 38)->file, "b/s.wav");
       }},
      {"#define names stand for their values, the longest name first",
       "#define $KICK 36\n#define $KICKS 35\n#define $DIR ../Samples/\n"
       "<control> default_path=$DIR\n<region> sample=kick.wav key=$KICK\n"
       "<region> sample=kick2.wav key=$KICKS\n<region> sample=$UNSET.wav key=38\n",
       [](const KitPlan& p) {
         // The longest name is replaced first, so $KICKS is not read as $KICK followed by "S";
         // $UNSET has no #define and stays as written.
         EXPECT_EQ(onNote(p, 36)->file, "../Samples/kick.wav");
         EXPECT_EQ(onNote(p, 35)->file, "../Samples/kick2.wav");
         EXPECT_EQ(onNote(p, 38)->file, "../Samples/$UNSET.wav");
       }},
      {"key=-1 answers no note", "<region> sample=x.wav key=-1\n<region> sample=k.wav key=36\n",
       [](const KitPlan& p) {
         // key=-1 makes no place at all, so only the kick fills one.
         int filled = 0;
         for (const KitPlace& place : p.places) filled += place.filled;
         EXPECT_EQ(filled, 1);
       }},
      {"note_offset and octave_offset move the notes, not the pitch",
       "<control> note_offset=-2 octave_offset=1\n<region> sample=k.wav key=46\n",
       [](const KitPlan& p) {
         ASSERT_TRUE(onNote(p, 36));
         EXPECT_FLOAT_EQ(onNote(p, 36)->pitchCents, 0.0f);
       }},
      {"a region's lokey and hikey after its group's key= are the later word",
       "<group> key=60\n<region> sample=k.wav lokey=36 hikey=36\n",
       [](const KitPlan& p) {
         // The group's key=60 still sets the centre while lokey and hikey narrow the range to 36:
         // 36 - 60 = -24 semitones, -2400 cents.
         ASSERT_TRUE(onNote(p, 36));
         EXPECT_FLOAT_EQ(onNote(p, 36)->pitchCents, -2400.0f);  // its centre is still 60
       }},
      {"unknown opcodes, headers and directives named once each",
       "<effect> type=reverb\n<region> sample=k.wav key=36 ampeg_release=0.3\n"
       "<region> sample=s.wav key=38 ampeg_release=0.1 width=0\n#pragma once\n"
       "<curve> curve_index=1 v000=0\n",
       [](const KitPlan& p) {
         const std::string notes = allNotes(p);
         // ampeg_release appears on two regions but is named once, and the list ends the note
         // line.
         EXPECT_NE(notes.find("ignored: #pragma, <effect>, ampeg_release, width\n"),
                   std::string::npos)
             << notes;
       }},
      {"regions that would sound together are said to play one at a time",
       "<region> sample=close.wav key=36\n<region> sample=room.wav key=36\n",
       [](const KitPlan& p) {
         // Two regions on the same key with no velocity or random split are reported as taking
         // turns.
         EXPECT_NE(allNotes(p).find("play one at a time here, on keys 36"), std::string::npos)
             << allNotes(p);
       }},
      {"note names for keys", "<region> sample=h.wav key=f#2\n<region> sample=s.wav key=D2\n",
       [](const KitPlan& p) { EXPECT_TRUE(onNote(p, 42) && onNote(p, 38)); }},
  };
  // An ASSERT inside a check returns only from that lambda, so the loop goes on to the next case
  // with its own SCOPED_TRACE.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<KitPlan> plan = readSfzKit(c.sfz);
    // The error is printed only when the text was not read at all.
    ASSERT_TRUE(plan.value) << plan.error;
    c.check(*plan.value);
  }
}

// ---- What is turned down ----

TEST(SfzReader, BrokenValuesAndDirectivesAreRefusedNamingTheLine) {
  struct Case {
    std::string sfz;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"<region> sample=a.wav key=36 hivel=20 lovel=30\n",
       "line 1: a region has a broken velocity"},
      {"\n<region> sample=a.wav key=h9\n", "line 2: a region's key \"h9\" is not a key"},
      {"<region> sample=a.wav key=36 volume=20 group_volume=10\n", "more than +24 dB"},
      {"<region> sample=a.wav key=36 tune=1e300\n", "tune \"1e300\" is not a number in its range"},
      {"<region> sample=a.wav key=36 offset=99999999999\n", "offset"},
      {"<region> sample=a.wav key=36 end=-2\n", "end"},
      {"<region> sample=a.wav key=36 seq_length=4 seq_position=0\n", "seq_position"},
      {"<region> sample=a.wav key=36 lorand=0.6 hirand=0.2\n", "broken random range"},
      {"<region> sample=a.wav key=36 amp_velcurve_64=3\n", "amp_velcurve_64"},
      {"<region> sample=a.wav key=36 note_polyphony=1e9\n", "note_polyphony"},
      {"<control> note_offset=500\n<region> sample=a.wav key=36\n", "note_offset"},
      {"<region> sample=a.wav lokey=50 hikey=40\n", "broken key range"},
      {"#define KICK 36\n<region> sample=a.wav key=36\n", "line 1: a #define names no $variable"},
      {"#define $" + std::string(100, 'A') + " 1\n", "longer than 64 characters"},
      {"#include drums.sfzh\n", "line 1: an #include names no file in double quotes"},
      {"<region> sample=a.wav key=36\n#include \"drums.sfzh\"\n",
       "line 2: the #include \"drums.sfzh\" cannot be followed here"},
      {"<region> sample=a.wav /* open\n", "line 1: a comment is not closed"},
      {"<region sample=a.wav key=36\n", "a header is not closed"},
      {"<region> key=36\n", "no region with a sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfz.substr(0, 80));
    const Parsed<KitPlan> plan = readSfzKit(c.sfz);
    // Every case must fail to read; an ASSERT here ends the whole test at the first text that is
    // accepted.
    ASSERT_FALSE(plan.value);
    EXPECT_NE(plan.error.find(c.says), std::string::npos) << plan.error;
    // Messages stay below 300 characters even when they quote input, such as the 100-character
    // #define name.
    EXPECT_LT(plan.error.size(), 300u);
  }
}

// ---- #include ----

TEST(SfzReader, IncludedFilesAreReadInPlaceWithTheirDefinesAndLines) {
  // Files are served by name with forward slashes only, so the main text's "inc\\kick.sfzh" can
  // only be found once its backslash becomes a slash.
  const std::map<std::string, std::string> files = {
      {"inc/paths.sfzh", "#define $SAMPLES ../Samples/\n#define $SNARE 38\n"},
      {"inc/kick.sfzh", "<region> sample=kick.wav key=36\n#include \"inc/deeper.sfzh\"\n"},
      {"inc/deeper.sfzh", "<region> sample=snare.wav key=$SNARE\n"},
      {"inc/broken.sfzh", "\n\n<region> sample=x.wav key=h9\n"},
  };
  const Parsed<KitPlan> plan = readSfzKit(
      "#include \"inc/paths.sfzh\"\n<control> default_path=$SAMPLES\n#include \"inc\\kick.sfzh\"\n",
      served(files));
  ASSERT_TRUE(plan.value) << plan.error;
  EXPECT_EQ(onNote(*plan.value, 36)->file, "../Samples/kick.wav");
  // The snare's key comes from $SNARE, defined in a file included earlier, so defines from an
  // included file still hold in files included later and nested.
  EXPECT_EQ(onNote(*plan.value, 38)->file, "../Samples/snare.wav");

  // A fault in an included file names that file and its own line; the lines after an #include
  // keep their numbers.
  const Parsed<KitPlan> broken =
      readSfzKit("<region> sample=k.wav key=36\n#include \"inc/broken.sfzh\"\n", served(files));
  ASSERT_FALSE(broken.value);
  // The fault is in the included file's third line, and the message counts lines in that file, not
  // in the main text.
  EXPECT_NE(broken.error.find("line 3 of \"inc/broken.sfzh\": a region's key"), std::string::npos)
      << broken.error;
  const Parsed<KitPlan> after =
      readSfzKit("#include \"inc/paths.sfzh\"\n\n<region> sample=k.wav key=x\n", served(files));
  EXPECT_NE(after.error.find("line 3: a region's key"), std::string::npos) << after.error;
}

TEST(SfzReader, IncludeCyclesDepthMissingFilesAndGrowthAreRefused) {
  std::map<std::string, std::string> chain;
  // f0 through f19 each include the next and only f20 holds a region, so including f0 from the
  // main text goes 21 files deep.
  for (int i = 0; i < 20; ++i) {
    chain["f" + std::to_string(i)] = "#include \"f" + std::to_string(i + 1) + "\"\n";
  }
  chain["f20"] = "<region> sample=k.wav key=36\n";
  // Eight defines, each twice the one before, on lines of 64 uses: past 16 MiB in a few lines.
  std::string bomb =
      "#define $A0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  for (int i = 1; i < 7; ++i) {
    bomb += "#define $A" + std::to_string(i) + " $A" + std::to_string(i - 1) + "$A" +
            std::to_string(i - 1) + "\n";
  }
  std::string line;
  for (int i = 0; i < 64; ++i) line += "$A6";
  for (int i = 0; i < 64; ++i) bomb += "<region> sample=" + line + " key=36\n";
  struct Case {
    const char* what;
    std::string sfz;
    std::map<std::string, std::string> files;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a file including itself",
       "#include \"a.sfzh\"\n",
       {{"a.sfzh", "<region> sample=k.wav key=36\n#include \"a.sfzh\"\n"}},
       "line 2 of \"a.sfzh\": the #include \"a.sfzh\" includes a file that is including it (a "
       "cycle)"},
      {"a cycle through another",
       "#include \"a.sfzh\"\n",
       {{"a.sfzh", "#include \"b.sfzh\"\n"}, {"b.sfzh", "#include \"a.sfzh\"\n"}},
       "(a cycle)"},
      {"twenty files deep", "#include \"f0\"\n", chain, "goes more than 16 files deep"},
      {"a missing file",
       "\n#include \"gone.sfzh\"\n",
       {},
       "line 2: the #include \"gone.sfzh\" cannot be read: there is no such file"},
      {"a file too large to be an SFZ",
       "#include \"big.sfzh\"\n",
       {{"big.sfzh", std::string(kMaxKitTextBytes + 1, ' ')}},
       "is too large for an SFZ file"},
      {"defines that double", bomb, {}, "grows past 16 MiB with its #include and #define"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parsed<KitPlan> plan = readSfzKit(c.sfz, served(c.files));
    ASSERT_FALSE(plan.value);
    EXPECT_NE(plan.error.find(c.says), std::string::npos) << plan.error;
    EXPECT_LT(plan.error.size(), 300u);
  }
  // Sixteen deep is still read.
  std::map<std::string, std::string> sixteen = chain;
  // Cutting the chain at f15 makes the main text include f0 and f0 through f14 each include the
  // next, so f15 is the 16th file deep and is still read.
  sixteen["f15"] = "<region> sample=k.wav key=36\n";
  EXPECT_TRUE(readSfzKit("#include \"f0\"\n", served(sixteen)).value);
}

// ---- On disk ----

class SfzOnDisk : public ::testing::Test {
 protected:
  // Each test gets a fresh folder of its own, removed with everything in it afterwards.
  void SetUp() override { dir = freshTestFolder("rytmora-sfz"); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// A library as they are laid out: Programs/kit.sfz includes its parts and reads its samples from
// ../Samples/ through a #define; a sample by absolute path; a *sine made here.
TEST_F(SfzOnDisk, ALibraryOfProgramsAndSamplesLoadsWithItsIncludesAndDefines) {
  fs::create_directories(dir / "lib" / "Programs" / "parts");
  fs::create_directories(dir / "lib" / "Samples");
  fs::create_directories(dir / "elsewhere");
  writeSine(dir / "lib" / "Samples" / "kick.wav", 60, 0.3);
  writeSine(dir / "lib" / "Samples" / "snare.wav", 200, 0.2);
  writeSine(dir / "elsewhere" / "hat.wav", 3000, 0.1);
  writeText(dir / "lib" / "Programs" / "parts" / "paths.sfzh", "#define $SAMPLES ../Samples/\n");
  writeText(dir / "lib" / "Programs" / "parts" / "drums.sfzh",
            "<region> sample=kick.wav key=36 offset=441\n<region> sample=snare.wav key=38\n");
  writeText(dir / "lib" / "Programs" / "kit.sfz",
            "#include \"parts/paths.sfzh\"\n<control> default_path=$SAMPLES\n"
            "#include \"parts\\drums.sfzh\"\n"
            "<region> sample=" +
                (dir / "elsewhere" / "hat.wav").string() +
                " key=42\n"
                "<region> sample=*sine key=69\n");
  // The sample references resolve against Programs/, through ../Samples/ and the absolute path,
  // and the kit is loaded at 48000.
  const KitLoadResult r = loadKit((dir / "lib" / "Programs" / "kit.sfz").string(), 48000);
  ASSERT_TRUE(r.kit) << r.error;
  // The sources are compared with canonical paths, so the ".." from default_path must be resolved
  // in the kit's source; the sounds at 0, 4 and 8 are the ones from keys 36, 38 and 42 here.
  EXPECT_EQ(fs::path(r.kit->sounds[0].source), fs::canonical(dir / "lib" / "Samples" / "kick.wav"));
  EXPECT_EQ(fs::path(r.kit->sounds[4].source),
            fs::canonical(dir / "lib" / "Samples" / "snare.wav"));
  EXPECT_EQ(fs::path(r.kit->sounds[8].source), fs::canonical(dir / "elsewhere" / "hat.wav"));
  for (int place : {0, 4, 8}) {
    SCOPED_TRACE(place);
    ASSERT_TRUE(r.kit->sounds[place].samples);
    EXPECT_GT(r.kit->sounds[place].samples->length(), 4000u);  // a sound, not silence
  }
  // The *sine took a place of its own and plays a tone.
  bool sine = false;
  for (const KitSound& s : r.kit->sounds) {
    // The *sine is found by its source rather than by an index, since its place is not fixed by
    // this test.
    if (s.source != "*sine") continue;
    sine = true;
    EXPECT_GT(s.samples->length(), 10000u);
  }
  EXPECT_TRUE(sine);
}

TEST_F(SfzOnDisk, GeneratedSoundsDecodeAsASineAtMiddleCAndAsSilence) {
  const struct {
    const char* name;
    double seconds;
    double peak;
  } cases[] = {{"*sine", 1.0, 1.0}, {"*silence", 0.01, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = sfzGeneratedWav(c.name);
    DecodedSound sound;
    std::string why;
    ASSERT_TRUE(
        decodeSound({reinterpret_cast<const std::uint8_t*>(wav.data()), wav.size()}, sound, why))
        << why;
    // Duration is the count of mono samples over the decoded rate.
    EXPECT_NEAR(static_cast<double>(sound.mono.size()) / sound.rate, c.seconds, 1e-3);
    float peak = 0;
    int crossings = 0;
    for (std::size_t i = 0; i < sound.mono.size(); ++i) {
      peak = std::max(peak, std::fabs(sound.mono[i]));
      // Counts sign changes; a sine changes sign twice a cycle, so crossings / 2 / seconds gives
      // its frequency for the check below.
      if (i > 0) crossings += (sound.mono[i - 1] < 0) != (sound.mono[i] < 0);
    }
    EXPECT_NEAR(peak, c.peak, 1e-3);
    if (c.peak > 0) {
      EXPECT_NEAR(crossings / 2.0 / c.seconds, kSfzGeneratedToneHz, 1.0);
      EXPECT_LT(std::fabs(sound.mono.back()), 0.01f);  // faded out, no click at the end
    }
  }
  // A generated name that is not made gives an empty string, not a WAV.
  EXPECT_TRUE(sfzGeneratedWav("*saw").empty());
}

// What an SFZ on disk points at must still be a regular file; what a project holds keeps to its
// own files, ".." and absolute paths refused as before.
TEST_F(SfzOnDisk, PipesAreRefusedAndAProjectsKitKeepsToItsOwnFiles) {
  writeSine(dir / "k.wav", 60, 0.1);
  // Named pipes exist on disk with the right names but are not regular files; the cases below
  // expect them refused by type, for a sample and for an #include alike.
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.sfzh").c_str(), 0644), 0);
  // One byte over kMaxKitTextBytes, so the size limit alone turns it down.
  std::ofstream(dir / "big.sfzh") << std::string(kMaxKitTextBytes + 1, ' ');
  struct Case {
    const char* sfz;
    const char* says;
  };
  const Case cases[] = {
      {"<region> sample=pipe.wav key=36\n", "pipe.wav\" is not a regular file"},
      {"#include \"pipe.sfzh\"\n<region> sample=k.wav key=36\n", "pipe.sfzh\" is not a regular"},
      {"#include \"big.sfzh\"\n<region> sample=k.wav key=36\n", "big.sfzh"},
      {"#include \"gone.sfzh\"\n<region> sample=k.wav key=36\n", "gone.sfzh\" is missing"},
      {"<region> sample=../nowhere/k.wav key=36\n", "nowhere/k.wav\" is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfz);
    // The same kit.sfz is written over for each case.
    writeText(dir / "kit.sfz", c.sfz);
    const KitLoadResult r = loadKit((dir / "kit.sfz").string(), 48000);
    ASSERT_FALSE(r.kit);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  }

  // Both a relative path climbing out with ".." and an absolute path are tried as a file line in a
  // project's kit.
  for (const std::string& file : {std::string("../Samples/k.wav"), (dir / "k.wav").string()}) {
    SCOPED_TRACE(file);
    const std::string kitText = "rytmora-kit 1\nname p\n[1]\nname k\nfile " + file + "\n";
    // One entry: the kit file's name, its size, and a reader that hands over the kit text and
    // reports success.
    const std::vector<KitFileEntry> entries = {
        {kKitFileName, kitText.size(),
         [kitText](std::string& bytes, std::string&) {
           bytes = kitText;
           return true;
         }},
    };
    const KitLoadResult r =
        loadKitFromEntries(entries, (dir / "p.rytmora-project/kit").string(), 48000);
    ASSERT_FALSE(r.kit);
    // Either message is accepted, since the ".." path and the absolute path are refused in their
    // own words.
    EXPECT_TRUE(r.error.find("leaves the kit's folder") != std::string::npos ||
                r.error.find("absolute path") != std::string::npos)
        << r.error;
  }
}

}  // namespace
}  // namespace ry::test
