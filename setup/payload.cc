/*
 * Appends a compressed program to a setup file and later finds it and streams it back.
 * AppendPayload compresses and hashes its input in one pass, then writes the description and a
 * footer with the offsets gathered on the way. LoadPayload works backwards from that footer and
 * returns a Payload whose open function makes a GzipStream over the recorded range. It doesn't
 * look at the compressed bytes, so damage there shows up on open or while reading.
 */
#include "setup/payload.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova::setup {
namespace {

// Starts from the highest byte, so the result doesn't depend on the machine's byte order: bytes 01
// 02 followed by six zeros give 0x0201, or 513. PutLe64 is the inverse.
uint64_t Le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
void PutLe64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Reads exactly n bytes or fails. Short reads are continued and interrupted ones retried; end of
// file before n bytes is a failure. pread leaves the descriptor's own position alone.
bool PreadAll(int fd, char* buf, size_t n, uint64_t off) {
  while (n > 0) {
    ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

// Inflates one gzip member from a byte range of the setup file. A member
// that ends early, fails its check or runs past its range is an error.
class GzipStream : public Payload::Stream {
 public:
  // Takes ownership of fd; the destructor closes it even when Init failed.
  GzipStream(int fd, uint64_t off, uint64_t len) : fd_(fd), off_(off), left_(len), in_(1 << 16) {
    std::memset(&z_, 0, sizeof z_);
  }
  ~GzipStream() override {
    if (init_) inflateEnd(&z_);
    ::close(fd_);
  }
  Status Init() {
    // 15 is the largest window and the added 16 makes zlib expect a gzip wrapper, so inflate also
    // verifies the member's checksum and length.
    if (inflateInit2(&z_, 15 + 16) != Z_OK) return Status::Error("inflate: out of memory");
    init_ = true;
    // Read the header now, so a file that is not gzip at all fails at open.
    char probe;
    z_.next_out = reinterpret_cast<Bytef*>(&probe);
    // Nothing is inflated here. Fill loads the first chunk, whose first two bytes are compared
    // with the gzip signature, and the chunk stays in z_ for the first Read.
    z_.avail_out = 0;
    if (!Fill()) return Status::Error("payload is empty");
    if (z_.avail_in < 2 || z_.next_in[0] != 0x1f || z_.next_in[1] != 0x8b) return Status::Error("not in gzip format");
    return Status::OK();
  }
  // Returns at least one byte or an error until the member ends; 0 means the end when n is not 0.
  // The last bytes may arrive together with Z_STREAM_END, in which case the following call returns
  // 0.
  Result<size_t> Read(char* buf, size_t n) override {
    if (done_ || n == 0) return size_t{0};
    z_.next_out = reinterpret_cast<Bytef*>(buf);
    z_.avail_out = static_cast<uInt>(n);
    // Goes round again while no output has appeared, since inflate may consume a whole chunk of
    // input, such as header bytes, without producing any.
    while (z_.avail_out == n) {
      if (z_.avail_in == 0 && !Fill()) return Status::Error("unexpected end of the payload");
      int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        done_ = true;
        break;
      }
      // Z_BUF_ERROR means no progress was possible this time, not that the data is bad, so the
      // loop may fetch more input.
      if (r != Z_OK && r != Z_BUF_ERROR) return Status::Error(std::string("inflate: ") + (z_.msg ? z_.msg : "error"));
      if (r == Z_BUF_ERROR && z_.avail_in == 0 && left_ == 0) return Status::Error("unexpected end of the payload");
    }
    return n - z_.avail_out;
  }

 private:
  // Call only when z_ has used up its input, since the buffer is overwritten. Returns false both
  // at the end of the range and on a failed read.
  bool Fill() {
    if (left_ == 0) return false;
    size_t k = static_cast<size_t>(std::min<uint64_t>(left_, in_.size()));
    if (!PreadAll(fd_, in_.data(), k, off_)) return false;
    off_ += k;
    left_ -= k;
    z_.next_in = reinterpret_cast<Bytef*>(in_.data());
    z_.avail_in = static_cast<uInt>(k);
    return true;
  }
  int fd_;
  uint64_t off_, left_;
  std::vector<char> in_;
  z_stream z_;
  bool init_ = false, done_ = false;
};

}  // namespace

// Failures go out twice: as a Status for the result and, if error is not null, as the full Error
// that carries the fault kind.
Result<Payload> LoadPayload(const std::string& setup_file, Error* error) {
  auto fail = [&](const std::string& why) -> Result<Payload> {
    Error e = Damaged(why);
    if (error) *error = e;
    return Status::Error(e.message);
  };
  int fd = ::open(setup_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("read " + setup_file + ": " + std::strerror(errno));
  struct stat st;
  unsigned char foot[kFooterSize];
  bool have = ::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kFooterSize) &&
              PreadAll(fd, reinterpret_cast<char*>(foot), kFooterSize, static_cast<uint64_t>(st.st_size) - kFooterSize) &&
              std::memcmp(foot + 32, kFooterMagic, 8) == 0;
  if (!have) {
    ::close(fd);
    return fail("this setup was built without Kestrova inside (build it with the release build)");
  }
  const uint64_t end = static_cast<uint64_t>(st.st_size) - kFooterSize;
  uint64_t gz_off = Le64(foot), gz_len = Le64(foot + 8), meta_off = Le64(foot + 16), meta_len = Le64(foot + 24);
  // The order of these tests matters. Checking each offset against end first keeps the subtraction
  // from wrapping, and comparing the length with what is left avoids a sum that could overflow.
  // The cap on meta_len bounds the allocation below.
  if (gz_off > end || gz_len > end - gz_off || meta_off > end || meta_len > end - meta_off || meta_len > 65536) {
    ::close(fd);
    return fail("bad footer");
  }
  std::string meta(meta_len, '\0');
  if (!PreadAll(fd, meta.data(), meta_len, meta_off)) {
    ::close(fd);
    return fail("bad meta.json");
  }
  ::close(fd);
  nlohmann::json j = nlohmann::json::parse(meta, nullptr, false);
  Payload p;
  if (j.is_object()) {
    if (j.contains("version") && j["version"].is_string()) p.version = j["version"];
    if (j.contains("size") && j["size"].is_number_integer()) p.size = j["size"];
    if (j.contains("sha256") && j["sha256"].is_string()) p.sha256 = j["sha256"];
  }
  if (p.version.empty() || p.size <= 0) return fail("bad meta.json");
  // Captures the path and range by value and opens the file anew on each call, so a stream doesn't
  // depend on the descriptor closed above or on another stream's position.
  p.open = [setup_file, gz_off, gz_len]() -> Result<std::unique_ptr<Payload::Stream>> {
    int f = ::open(setup_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (f < 0) return Status::Error(std::strerror(errno));
    auto s = std::make_unique<GzipStream>(f, gz_off, gz_len);
    Status ok = s->Init();
    if (!ok.ok()) return ok;
    return std::unique_ptr<Payload::Stream>(std::move(s));
  };
  return p;
}

// out must already exist, as it is opened without O_CREAT. A failure part-way leaves the bytes
// already appended in place.
Status AppendPayload(const std::string& out, const std::string& till, const std::string& version) {
  int in = ::open(till.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::Error(till + ": " + std::strerror(errno));
  int fd = ::open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    ::close(in);
    return Status::Error(out + ": " + std::strerror(errno));
  }
  struct stat st;
  ::fstat(fd, &st);
  // With O_APPEND the first compressed byte lands at the old end of the file, so the old size is
  // the gzip offset.
  const uint64_t gz_off = static_cast<uint64_t>(st.st_size);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  crypto_hash_sha256_state h;
  crypto_hash_sha256_init(&h);
  std::vector<char> ibuf(1 << 16), obuf(1 << 16);
  uint64_t size = 0, gz_len = 0;
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    ssize_t n = ::read(in, ibuf.data(), ibuf.size());
    if (n < 0) {
      ok = false;
      break;
    }
    size += static_cast<uint64_t>(n);
    crypto_hash_sha256_update(&h, reinterpret_cast<unsigned char*>(ibuf.data()), static_cast<size_t>(n));
    // A read of 0 bytes is the end of the input; that last pass feeds no data but makes deflate
    // write out what it holds and the gzip trailer.
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(ibuf.data());
    z.avail_in = static_cast<uInt>(n);
    // A completely filled output buffer may mean more is pending, so deflate is called again until
    // it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(obuf.data());
      z.avail_out = static_cast<uInt>(obuf.size());
      deflate(&z, flush);
      size_t k = obuf.size() - z.avail_out;
      if (k && ::write(fd, obuf.data(), k) != static_cast<ssize_t>(k)) ok = false;
      gz_len += k;
    } while (ok && z.avail_out == 0);
  }
  deflateEnd(&z);
  ::close(in);
  unsigned char d[32];
  crypto_hash_sha256_final(&h, d);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, 32);
  std::string meta = nlohmann::json{{"version", version}, {"size", size}, {"sha256", hex}}.dump();
  std::string tail = meta;
  PutLe64(tail, gz_off);
  PutLe64(tail, gz_len);
  // The description follows the gzip member directly. With a 17-byte program and a 1000-byte
  // member the offsets are 17 and 1017.
  PutLe64(tail, gz_off + gz_len);
  PutLe64(tail, meta.size());
  // The explicit 8 leaves out the terminating zero; four 8-byte numbers and these 8 bytes make up
  // the 40 of kFooterSize.
  tail += std::string(kFooterMagic, 8);
  if (ok && ::write(fd, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size())) ok = false;
  if (::close(fd) != 0) ok = false;
  if (!ok) return Status::Error("append to " + out + ": " + std::strerror(errno));
  return Status::OK();
}

}  // namespace kestrova::setup
