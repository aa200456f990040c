/*
 * Answers page requests from a zip archive held in memory, with the index page prepared beforehand
 * as a separate string. A request path is percent-decoded, stripped of its leading slash and
 * looked up in the archive, which inflates an entry on first use and then shares the same bytes
 * with later requests. One mutex guards both the zip handle and that cache. The two HTML helpers
 * work on the index text before the server is built, bridge first and look preset second.
 */
#include "shell/page_server.h"

#include "base/hex.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace kestrova {

Result<std::unique_ptr<PageArchive>> PageArchive::Open(const void* data, size_t size) {
  zip_error_t err;
  zip_error_init(&err);
  // The 0 tells libzip not to free the buffer: the archive only borrows data, which must outlive
  // it.
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
  if (!src) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Status::Error("page archive: " + text);
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!z) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    // Only a successful open takes over the source; after a failed one it is still ours to free.
    zip_source_free(src);
    return Status::Error("page archive: " + text);
  }
  zip_error_fini(&err);
  return std::unique_ptr<PageArchive>(new PageArchive(z));
}

// zip_discard closes the archive without trying to write anything back, and releases its source
// too.
PageArchive::~PageArchive() { zip_discard(zip_); }

Result<std::string> PageArchive::Read(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu_);
  return ReadLocked(std::string(name));
}

// The lock is held across the inflate, so two threads asking for the same new name inflate it
// once. Failures are not kept, so requests for unknown names do not grow the map.
Result<std::shared_ptr<const std::string>> PageArchive::ReadShared(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = inflated_.find(name);
  if (it != inflated_.end()) return it->second;
  std::string key(name);
  Result<std::string> body = ReadLocked(key);
  if (!body.ok()) return body.status();
  auto kept = std::make_shared<const std::string>(std::move(body).value());
  inflated_.emplace(std::move(key), kept);
  return kept;
}

// The caller must hold mu_. A NUL is refused because c_str() would end the name there, and the
// lookup would then match a shorter name than the one asked for.
Result<std::string> PageArchive::ReadLocked(const std::string& key) const {
  // A name ending in "/" is a folder entry, never a file to serve.
  if (key.empty() || key.back() == '/' || key.find('\0') != std::string::npos) {
    return Status::Error("NOT_FOUND:" + key);
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // The size must be known, since the output buffer is allocated from it and the read is checked
  // against it.
  if (zip_stat(zip_, key.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    return Status::Error("NOT_FOUND:" + key);
  }
  zip_file_t* f = zip_fopen_index(zip_, st.index, 0);
  if (!f) return Status::Error(std::string("page archive: ") + zip_strerror(zip_));
  std::string out(static_cast<size_t>(st.size), '\0');
  // An empty entry skips the read and counts as 0 bytes, which matches its size below.
  zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
  zip_fclose(f);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
    return Status::Error("page archive: short read of " + key);
  }
  return out;
}

std::string InjectBridge(std::string_view page, std::string_view script) {
  std::string block;
  // 17 is the length of the two tags, 8 for the opening one and 9 for the closing one.
  block.reserve(script.size() + 17);
  block.append("<script>").append(script).append("</script>");
  constexpr std::string_view kHead = "<head>";
  size_t at = page.find(kHead);
  std::string out;
  out.reserve(page.size() + block.size());
  if (at == std::string_view::npos) {
    out.append(block).append(page);
  } else {
    // Inserting right after the tag lets the script run before any script in the page's head. In
    // "<html><head>..." the tag is found at 6, so the block goes in at 12. Without an exact
    // "<head>" it goes before the whole page.
    at += kHead.size();
    out.append(page.substr(0, at)).append(block).append(page.substr(at));
  }
  return out;
}

bool ValidLook(const char* look) {
  return look && (std::strcmp(look, "a") == 0 || std::strcmp(look, "b") == 0 ||
                  std::strcmp(look, "c") == 0);
}

// Run on a page that already has the bridge, this puts its script ahead of it, so the stored look
// is set first. The look is spliced into the script unescaped, which is why only the values
// ValidLook accepts get that far. The try keeps a refused localStorage from raising an error in
// the page.
std::string ApplyLookPreset(std::string_view injected_page, const char* look) {
  std::string page(injected_page);
  if (!ValidLook(look)) return page;
  constexpr std::string_view kHead = "<head>";
  size_t at = page.find(kHead);
  if (at == std::string::npos) return page;
  std::string repl = "<head><script>try{localStorage.setItem('vorn-login-look','";
  repl += look;
  repl += "')}catch(e){}</script>";
  page.replace(at, kHead.size(), repl);
  return page;
}

std::string ContentTypeFor(std::string_view path) {
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
  };
  size_t slash = path.rfind('/');
  // Only the last path segment is searched for a dot, so "/v1.2/readme" gets the fallback type
  // rather than one for "2/readme".
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(base.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Entry& e : kTypes) {
      if (e.ext == ext) return std::string(e.type);
    }
  }
  return "application/octet-stream";
}

namespace {

// Percent-decodes a URL path; none for a malformed escape or an escaped NUL.
std::optional<std::string> DecodePath(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Two characters must follow the percent sign: "%4" fails here, while "%41" gives 4 * 16 + 1 =
    // 65, the letter A.
    if (i + 2 >= in.size()) return std::nullopt;
    int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    // Skips the two digits just used. Output is not decoded again, so "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

PageResponse NotFound() {
  return PageResponse{404, "text/plain; charset=utf-8", "not found", nullptr};
}

}  // namespace

PageResponse PageServer::Serve(std::string_view path) const {
  if (path == "/" || path == "/index.html") {
    return PageResponse{200, "text/html; charset=utf-8", {}, index_page_};
  }
  std::optional<std::string> decoded = DecodePath(path);
  // The leading slash is checked after decoding because the next step cuts off one character to
  // get the archive name.
  if (!decoded || decoded->empty() || decoded->front() != '/') return NotFound();
  Result<std::shared_ptr<const std::string>> body =
      archive_->ReadShared(std::string_view(*decoded).substr(1));
  if (!body.ok()) return NotFound();
  // The type comes from the decoded path, so an escaped dot still yields the right extension. The
  // body is passed as a shared pointer to the cached bytes, not copied.
  return PageResponse{200, ContentTypeFor(*decoded), {}, std::move(body).value()};
}

}  // namespace kestrova
