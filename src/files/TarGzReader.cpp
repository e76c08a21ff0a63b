// The tar reader: zlib inflates the gzip stream a part at a time, and the 512-byte headers are
// read one by one (ustar names with their prefix, pax and GNU long names). A file's data is read
// only after its claimed size has passed the limits.
#include "files/TarGzReader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "files/AtomicFile.h"
#include "files/MessageText.h"

namespace ry {

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kChunk = 64 * 1024;
// A pax header or a GNU long name is a few lines; more is no kit archive.
constexpr std::uint64_t kMaxMetaBytes = 64 * 1024;

std::string quoted(std::string_view s) {
  return quotedForMessage(s, 200);
}

// Hands out the compressed bytes a part at a time; false on a read error (with `error`).
using Source = std::function<bool(std::string& part, std::string& error)>;

// The inflated stream, read exactly as asked: a short read is an archive that ends early.
class Inflater {
 public:
  explicit Inflater(Source source) : source_(std::move(source)) {
    std::memset(&z_, 0, sizeof z_);
    // 16 + 15: a gzip wrapper around the largest window.
    ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Exactly n bytes into `out` (null: passed over). False with `error` otherwise.
  bool read(char* out, std::uint64_t n, std::string& error) {
    while (n > 0) {
      if (!fill(error)) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, ready()));
      if (out) {
        std::memcpy(out, buffer_.data() + pos_, take);
        out += take;
      }
      pos_ += take;
      n -= take;
    }
    return true;
  }

  // Exactly n bytes appended to `out`, which grows only as they arrive: a size a header claims
  // takes no memory before its bytes are there.
  bool append(std::string& out, std::uint64_t n, std::string& error) {
    while (n > 0) {
      const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(n, kChunk));
      const std::size_t at = out.size();
      out.resize(at + part);
      if (!read(out.data() + at, part, error)) return false;
      n -= part;
    }
    return true;
  }

  // The stream ended cleanly with no byte left; a damaged or cut stream is not at its end.
  bool atEnd() {
    if (ready() > 0) return false;
    std::string ignored;
    return !fill(ignored) && ended_;
  }

 private:
  std::size_t ready() const { return buffer_.size() - pos_; }

  // At least one inflated byte ready, or false: the stream ended (with the reason).
  bool fill(std::string& error) {
    if (!ok_) {
      error = "the archive could not be opened (out of memory)";
      return false;
    }
    while (ready() == 0) {
      if (ended_) {
        error = "the archive ends early";
        return false;
      }
      if (z_.avail_in == 0) {
        if (!source_(input_, error)) return false;
        if (input_.empty()) {
          error = sawData_ ? "the archive ends early (its compressed data is cut off)"
                           : "the file is empty";
          return false;
        }
        z_.next_in = reinterpret_cast<Bytef*>(input_.data());
        z_.avail_in = static_cast<uInt>(input_.size());
      }
      buffer_.resize(kChunk);
      pos_ = 0;
      z_.next_out = reinterpret_cast<Bytef*>(buffer_.data());
      z_.avail_out = static_cast<uInt>(buffer_.size());
      int rc = inflate(&z_, Z_NO_FLUSH);
      buffer_.resize(buffer_.size() - z_.avail_out);
      // No progress with input and room to spare: zlib can make nothing of the stream.
      if (rc == Z_BUF_ERROR && buffer_.empty() && z_.avail_in > 0) rc = Z_DATA_ERROR;
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        error = sawData_ || !buffer_.empty() ? "the archive's compressed data is damaged"
                                             : "it is not a gzip'd tar archive";
        return false;
      }
      if (!buffer_.empty()) sawData_ = true;
    }
    return true;
  }

  Source source_;
  z_stream z_;
  bool ok_ = false;
  bool ended_ = false;
  bool sawData_ = false;
  std::string input_;
  std::string buffer_;
  std::size_t pos_ = 0;
};

// A NUL-padded text field of a header.
std::string field(const char* p, std::size_t n) {
  return std::string(p, strnlen(p, n));
}

// An octal number field (spaces and NULs around it). False when it is not one, or in the
// base-256 form that only sizes beyond any limit here need.
bool octal(const char* p, std::size_t n, std::uint64_t& value) {
  if (static_cast<unsigned char>(p[0]) & 0x80) return false;
  std::size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
  value = 0;
  bool digits = false;
  for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
    if (value > (std::uint64_t{1} << 60)) return false;
    value = value * 8 + static_cast<std::uint64_t>(p[i] - '0');
    digits = true;
  }
  for (; i < n; ++i) {
    if (p[i] != ' ' && p[i] != '\0') return false;
  }
  return digits;
}

bool checksumMatches(const std::array<char, kBlock>& h) {
  std::uint64_t stored = 0;
  if (!octal(h.data() + 148, 8, stored)) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  }
  return sum == stored;
}

// The name made plain ("./a//b" is "a/b"), or "" with why it is refused.
std::string plainName(const std::string& raw, std::string& why) {
  if (raw.empty()) {
    why = "an entry has no name";
    return {};
  }
  if (raw.front() == '/' || raw.find('\\') != std::string::npos) {
    why = "the entry " + quoted(raw) + " has an absolute path";
    if (raw.front() != '/') why = "the entry " + quoted(raw) + " has a backslash in its name";
    return {};
  }
  std::string out;
  std::size_t start = 0;
  while (start <= raw.size()) {
    const std::size_t end = std::min(raw.find('/', start), raw.size());
    const std::string part = raw.substr(start, end - start);
    if (part == "..") {
      why = "the entry " + quoted(raw) + " leaves the archive's folder (\"..\")";
      return {};
    }
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return out;
}

// The "path" of a pax header's records ("<length> path=<value>\n"), "" when it gives none.
std::string paxPath(const std::string& records) {
  std::string path;
  std::size_t at = 0;
  while (at < records.size()) {
    const std::size_t space = records.find(' ', at);
    if (space == std::string::npos) break;
    std::size_t length = 0;
    for (std::size_t i = at; i < space; ++i) {
      if (records[i] < '0' || records[i] > '9' || length > records.size()) return path;
      length = length * 10 + static_cast<std::size_t>(records[i] - '0');
    }
    if (length <= space - at || at + length > records.size()) break;
    const std::string record = records.substr(space + 1, at + length - space - 2);
    if (record.starts_with("path=")) path = record.substr(5);
    at += length;
  }
  return path;
}

TarRead readTar(Inflater& in, const TarReadOptions& options) {
  TarRead out;
  auto fail = [&out](std::string why) {
    out.files.clear();
    out.error = std::move(why);
    return std::move(out);
  };
  std::uint64_t total = 0;
  std::string longName;  // from a pax or GNU header, for the next entry
  for (std::size_t entries = 0;; ++entries) {
    // A tar ends with zero blocks; some writers leave them out.
    if (entries > 0 && in.atEnd()) break;
    std::array<char, kBlock> h{};
    std::string why;
    if (!in.read(h.data(), kBlock, why)) return fail(why);
    if (std::all_of(h.begin(), h.end(), [](char c) { return c == 0; })) break;
    if (!checksumMatches(h)) {
      return fail(entries == 0 ? "it is not a tar archive (its first header is not one)"
                               : "the archive is damaged (a header's checksum is wrong)");
    }
    if (entries >= kMaxArchiveEntries)
      return fail("the archive holds more than " + std::to_string(kMaxArchiveEntries) + " entries");
    std::uint64_t size = 0;
    if (!octal(h.data() + 124, 12, size)) size = ~std::uint64_t{0};
    const char type = h[156];
    const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    std::string raw = field(h.data(), 100);
    if (std::memcmp(h.data() + 257, "ustar\0", 6) == 0) {
      const std::string prefix = field(h.data() + 345, 155);
      if (!prefix.empty()) raw = prefix + "/" + raw;
    }
    if (!longName.empty()) raw = std::exchange(longName, {});

    if (type == 'x' || type == 'g' || type == 'L') {
      if (size > kMaxMetaBytes) return fail("the archive's entry headers are too large");
      std::string meta;
      if (!in.append(meta, padded, why)) return fail(why);
      meta.resize(static_cast<std::size_t>(size));
      if (type == 'x') longName = paxPath(meta);
      if (type == 'L') longName = field(meta.data(), meta.size());
      continue;
    }
    if (type == '1' || type == '2')
      return fail("the entry " + quoted(raw) + " is a link, which a kit archive may not hold");
    if (type == '3' || type == '4' || type == '6')
      return fail("the entry " + quoted(raw) +
                  " is a device or FIFO, which a kit archive may not hold");
    const bool regular = type == '0' || type == '\0' || type == '7';
    if (!regular && type != '5')
      return fail("the entry " + quoted(raw) + " is of a kind a kit archive may not hold");
    const std::string name = plainName(raw, why);
    if (!why.empty()) return fail(why);
    if (name.empty() && regular) return fail("a file in the archive has no name");
    if (size > kMaxArchiveFileBytes)
      return fail("the entry " + quoted(raw) + " claims a size larger than a kit's file can be");
    total += size;
    if (total > kMaxArchiveTotalBytes)
      return fail("the archive's files are larger together than a kit can be");
    if (!regular) {
      if (!in.read(nullptr, padded, why)) return fail(why);
      continue;
    }
    TarFile file;
    file.name = name;
    file.size = size;
    file.kept = !options.keep || options.keep(name, size);
    if (file.kept) {
      if (!in.append(file.bytes, size, why) || !in.read(nullptr, padded - size, why))
        return fail(why);
    } else if (!in.read(nullptr, padded, why)) {
      return fail(why);
    }
    const bool stop = file.kept && options.stopAfterFirstKept;
    out.files.push_back(std::move(file));
    if (stop) break;
  }
  return out;
}

}  // namespace

TarRead readTarGz(std::string_view compressed, const TarReadOptions& options) {
  bool given = false;
  Inflater in([&](std::string& part, std::string&) {
    part.clear();
    if (!given) part.assign(compressed);
    given = true;
    return true;
  });
  return readTar(in, options);
}

TarRead readTarGzFile(const std::string& path, const TarReadOptions& options) {
  PartFile file;
  std::string why;
  if (!file.open(path, kMaxArchiveTotalBytes, &why)) {
    TarRead r;
    r.error = why;
    return r;
  }
  std::uint64_t at = 0;
  Inflater in([&](std::string& part, std::string& error) {
    part.clear();
    if (at >= file.size()) return true;
    if (!file.readAt(at, kChunk, part, &error)) return false;
    at += part.size();
    return true;
  });
  return readTar(in, options);
}

}  // namespace ry
