// Serving the shop application from the zip archive built into the till:
// the archive reader, the bridge injection, the index page and the asset
// server behind the view's request hook. Nothing is extracted to disk.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/status.h"

struct zip;

namespace kestrova {

// A zip archive read in place from memory. The bytes must outlive it.
// Thread-safe: libzip handles are not, so reads are serialised.
class PageArchive {
 public:
  // Fails with the archive error when the bytes are not a readable zip.
  static Result<std::unique_ptr<PageArchive>> Open(const void* data, size_t size);
  ~PageArchive();
  PageArchive(const PageArchive&) = delete;
  PageArchive& operator=(const PageArchive&) = delete;

  // The whole file at `name` (as stored, e.g. "assets/app.js"), or an error
  // whose text begins "NOT_FOUND:" when there is no such file.
  Result<std::string> Read(std::string_view name) const;
  // The same file, inflated on its first request and kept: the page asks
  // for its scripts, styles and fonts on every load, and the view reads the
  // kept bytes in place. The cache is bounded by the archive's own contents.
  Result<std::shared_ptr<const std::string>> ReadShared(std::string_view name) const;

 private:
  explicit PageArchive(struct zip* z) : zip_(z) {}
  Result<std::string> ReadLocked(const std::string& key) const;
  mutable std::mutex mu_;  // leaf; guards zip_ and inflated_
  struct zip* zip_;
  mutable std::map<std::string, std::shared_ptr<const std::string>, std::less<>> inflated_;
};

// The bridge block ("<script>" + script + "</script>") placed right after the
// first "<head>" (bytes, case-sensitive), or before the whole page when it
// has none. Nothing else of the page changes.
std::string InjectBridge(std::string_view page, std::string_view script);

// True for exactly "a", "b" or "c".
bool ValidLook(const char* look);
// Presets the login screen's look: the first "<head>" of the injected page
// gets a script that stores the letter before the bridge runs. Returns the
// page unchanged for an invalid look.
std::string ApplyLookPreset(std::string_view injected_page, const char* look);

// The content type served for an archive path, chosen by its extension.
std::string ContentTypeFor(std::string_view path);

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  // Bytes kept elsewhere (the archive's inflated files, the index page),
  // served in place of `body` without a copy when set.
  std::shared_ptr<const std::string> shared;

  std::string_view bytes() const { return shared ? std::string_view(*shared) : std::string_view(body); }
};

// The request hook and the asset server over one archive.
class PageServer {
 public:
  PageServer(std::unique_ptr<PageArchive> archive, std::string index_page)
      : archive_(std::move(archive)),
        index_page_(std::make_shared<const std::string>(std::move(index_page))) {}

  // `path` is the request's path (no query), still percent-encoded.
  // "/" and "/index.html" answer the injected page; any other path is the
  // archive file of that name, or 404 when there is none.
  PageResponse Serve(std::string_view path) const;

  const std::string& index_page() const { return *index_page_; }

 private:
  std::unique_ptr<PageArchive> archive_;
  std::shared_ptr<const std::string> index_page_;
};

}  // namespace kestrova
