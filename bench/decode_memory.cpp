// Peak heap while a kit sample is decoded and converted, against the decoded-size limit the
// decoder accepts (DecodeLimits::maxDecodedBytes, 30 s at 384 kHz in floats) in the same process.
// Two files: a valid FLAC of 29.9 s of near-silence at 384 kHz in 8 channels, the largest a kit
// takes, and a 0.1-s FLAC whose header claims 29 s (a lying header). The goal is a peak of at
// most 1.5 x the limit for each; the file's own bytes, read before decoding, are counted apart.
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "sound/SoundDecode.h"

namespace {

std::atomic<std::size_t> inUse{0}, peak{0};

void counted(std::size_t n) {
  const std::size_t now = inUse.fetch_add(n) + n;
  std::size_t p = peak.load();
  while (now > p && !peak.compare_exchange_weak(p, now)) {
  }
}

}  // namespace

// Every operator new of the process is counted, with its size kept in front of the block.
void* operator new(std::size_t n) {
  auto* block = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (!block) throw std::bad_alloc();
  *block = n;
  counted(n);
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
  inUse.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

namespace {

struct Memory {
  std::vector<std::uint8_t>* bytes;
  sf_count_t at = 0;
};

sf_count_t vLength(void* u) {
  return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes->size());
}
sf_count_t vSeek(sf_count_t offset, int whence, void* u) {
  auto* m = static_cast<Memory*>(u);
  const auto size = static_cast<sf_count_t>(m->bytes->size());
  m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
  return m->at;
}
sf_count_t vRead(void* out, sf_count_t n, void* u) {
  auto* m = static_cast<Memory*>(u);
  const auto size = static_cast<sf_count_t>(m->bytes->size());
  const sf_count_t k = std::max<sf_count_t>(0, std::min(n, size - m->at));
  std::copy_n(m->bytes->data() + m->at, k, static_cast<std::uint8_t*>(out));
  m->at += k;
  return k;
}
sf_count_t vWrite(const void* in, sf_count_t n, void* u) {
  auto* m = static_cast<Memory*>(u);
  const auto end = static_cast<std::size_t>(m->at + n);
  if (m->bytes->size() < end) m->bytes->resize(end);
  std::copy_n(static_cast<const std::uint8_t*>(in), n, m->bytes->data() + m->at);
  m->at += n;
  return n;
}
sf_count_t vTell(void* u) {
  return static_cast<Memory*>(u)->at;
}

// A FLAC in memory: `seconds` at 384 kHz in 8 channels of noise at -90 dBFS.
std::vector<std::uint8_t> flac(double seconds) {
  std::vector<std::uint8_t> bytes;
  Memory m{&bytes};
  SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
  SF_INFO info{};
  info.samplerate = 384000;
  info.channels = 8;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
  if (!f) std::abort();
  const auto frames = static_cast<std::size_t>(seconds * info.samplerate);
  std::vector<short> chunk(8 * 4096);
  unsigned state = 1;
  for (std::size_t done = 0; done < frames; done += 4096) {
    for (short& s : chunk) {
      state = state * 1103515245u + 12345u;
      s = static_cast<short>((state >> 16) % 3) - 1;
    }
    sf_writef_short(f, chunk.data(),
                    static_cast<sf_count_t>(std::min<std::size_t>(4096, frames - done)));
  }
  sf_close(f);
  return bytes;
}

// Heap peak above what was in use before, for decoding and converting `bytes`.
std::size_t decodePeak(const std::vector<std::uint8_t>& bytes, bool& ok, std::string& error) {
  const std::size_t before = inUse.load();
  peak = before;
  // The kit loader's path: decoded and converted a chunk at a time.
  ok = ry::decodeKitSound(bytes, 48000, 1.0f, 0.0f, error) != nullptr;
  return peak.load() - before;
}

}  // namespace

int main() {
  const double limit = static_cast<double>(ry::DecodeLimits{}.maxDecodedBytes);
  std::vector<std::uint8_t> valid = flac(29.9);
  std::vector<std::uint8_t> lying = flac(0.1);
  // STREAMINFO's 36-bit total of frames made to claim 29 s.
  const std::uint64_t claimed = 29ull * 384000;
  lying[21] = static_cast<std::uint8_t>((lying[21] & 0xF0) | ((claimed >> 32) & 0x0F));
  for (int i = 0; i < 4; ++i) lying[22 + i] = static_cast<std::uint8_t>(claimed >> (24 - 8 * i));
  std::printf("decoded-size limit: %.1f MB (30 s at 384 kHz, mono floats)\n", limit / 1e6);
  bool fine = true;
  for (const auto& [name, bytes] : {std::pair<const char*, const std::vector<std::uint8_t>&>{
                                        "valid 29.9 s, 8 ch, 384 kHz", valid},
                                    {"lying header (0.1 s claiming 29 s)", lying}}) {
    bool ok = false;
    std::string error;
    const std::size_t p = decodePeak(bytes, ok, error);
    const double ratio = static_cast<double>(p) / limit;
    std::printf("%-36s file %6.1f MB  peak heap %6.1f MB  = %.2f x the limit  (%s)\n", name,
                static_cast<double>(bytes.size()) / 1e6, static_cast<double>(p) / 1e6, ratio,
                ok ? "accepted" : error.c_str());
    fine = fine && ratio <= 1.5;
  }
  std::printf("goal (at most 1.5 x the limit): %s\n", fine ? "met" : "NOT met");
  return fine ? 0 : 1;
}
