/*
 * Tests bridge injection, the look preset and content types on plain strings, then the page server
 * on a real zip. The fixture writes its files with libzip, loads the finished archive into bytes_
 * and deletes it from disk, so the server works from memory alone. files_ holds what went in. The
 * server test reads the index, injects the bridge and hands archive and page to a PageServer, the
 * order in which ownership has to pass.
 */
#include "shell/page_server.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace kestrova {
namespace {

TEST(InjectBridgeTest, PlacesTheBlockAfterTheFirstHeadOnly) {
  struct Case {
    const char* page;
    const char* expected;
  };
  // The match is on the exact bytes "<head>", so "<HEAD>" and "<head >" count as no head and the
  // block goes in front. In "x<head>" the match ends the page and the block is appended.
  const Case cases[] = {
      {"<html><head><title>t</title></head></html>",
       "<html><head><script>B</script><title>t</title></head></html>"},
      {"<head><head>", "<head><script>B</script><head>"},
      {"<body>no head</body>", "<script>B</script><body>no head</body>"},
      {"<HEAD>upper</HEAD>", "<script>B</script><HEAD>upper</HEAD>"},
      {"<head >spaced", "<script>B</script><head >spaced"},
      {"", "<script>B</script>"},
      {"x<head>", "x<head><script>B</script>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InjectBridge(c.page, "B"), c.expected) << c.page;
  }
}

TEST(LookPresetTest, OnlyASingleValidLetterPresetsTheLook) {
  const std::string injected = InjectBridge("<html><head></head></html>", "B");
  // The preset lands directly after "<head>" and so ahead of the bridge script injected there
  // earlier; the letter is stored by the time the bridge runs.
  EXPECT_EQ(ApplyLookPreset(injected, "b"),
            "<html><head><script>try{localStorage.setItem('vorn-login-look','b')}catch(e){}"
            "</script><script>B</script></head></html>");
  // "ab" and "a " begin with a valid letter, so a check of the first character alone would let
  // them through.
  for (const char* bad : {"B", "ab", " a", "a ", "", "d"}) {
    EXPECT_FALSE(ValidLook(bad)) << bad;
    EXPECT_EQ(ApplyLookPreset(injected, bad), injected) << bad;
  }
  EXPECT_FALSE(ValidLook(nullptr));
  // A page without <head> got the bridge in front; nothing to preset into.
  const std::string headless = InjectBridge("<p>", "B");
  EXPECT_EQ(ApplyLookPreset(headless, "a"), headless);
}

TEST(ContentTypeTest, ByExtension) {
  // The extension is matched without regard to case ("app.CSS"), and a dot in a folder name does
  // not count: "a.dir/file" has no extension and gets the fallback type.
  const std::map<std::string, std::string> cases = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/app-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/app.CSS", "text/css; charset=utf-8"},
      {"logo.png", "image/png"},
      {"devices/Maker Model.jpg", "image/jpeg"},
      {"fonts/v.woff2", "font/woff2"},
      {"icon.svg", "image/svg+xml"},
      {"devices/CREDITS", "application/octet-stream"},
      {"a.dir/file", "application/octet-stream"},
      {"data.json", "application/json"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(ContentTypeFor(path), type) << path;
}

// A small archive written with libzip, read back into memory as the till's
// embedded bytes are.
class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per process: ctest runs this fixture's cases in parallel
    // processes, and a shared name let one case read another's half-written zip.
    std::string path = ::testing::TempDir() + "/page_server_test." + std::to_string(getpid()) + ".zip";
    std::remove(path.c_str());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // The PNG body needs its explicit length of 6: built from the literal alone it would end at
    // the zero byte, after 4 bytes.
    files_ = {{"index.html", "<html><head></head><body>raw</body></html>"},
              {"assets/app.js", "console.log(1)"},
              {"devices/a b.png", std::string("\x89PNG\0\1", 6)},
              {"empty.txt", ""}};
    for (const auto& [name, body] : files_) {
      // With a last argument of 0 libzip neither copies nor frees the buffer and reads it at
      // zip_close, so the strings in files_ must stay unchanged until then.
      zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // Gives the archive a real folder entry, so that the "/assets/" request below meets an entry
    // that exists but is no file.
    ASSERT_GE(zip_dir_add(z, "assets/", 0), 0);
    // The archive is written to disk here; reading the file any earlier would find it missing or
    // incomplete.
    ASSERT_EQ(zip_close(z), 0);
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(path.c_str());
  }

  std::map<std::string, std::string> files_;
  // Archives opened on these bytes read them in place. As a fixture member they outlive the locals
  // of a test body.
  std::string bytes_;
};

TEST_F(PageServerTest, ServesTheInjectedIndexAndArchiveFiles) {
  auto archive = PageArchive::Open(bytes_.data(), bytes_.size());
  ASSERT_TRUE(archive.ok()) << archive.message();
  auto index = (*archive)->Read("index.html");
  ASSERT_TRUE(index.ok());
  const std::string page = InjectBridge(*index, "B");
  // The archive moves into the server, so the index had to be read before this line.
  PageServer server(std::move(archive).value(), page);

  struct Case {
    const char* path;
    int status;
    const char* type;
    // A std::string and not a C string, so that the PNG body is compared past its zero byte.
    std::string body;
  };
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", page},
      {"/index.html", 200, "text/html; charset=utf-8", page},
      // Any other spelling is an ordinary file of the archive: uninjected.
      {"/Index.html", 404, "text/plain; charset=utf-8", "not found"},
      {"/index.html/", 404, "text/plain; charset=utf-8", "not found"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"/devices/a%20b.png", 200, "image/png", files_["devices/a b.png"]},
      {"/empty.txt", 200, "text/plain; charset=utf-8", ""},
      {"/assets/", 404, "text/plain; charset=utf-8", "not found"},
      {"/assets", 404, "text/plain; charset=utf-8", "not found"},
      {"/missing.js", 404, "text/plain; charset=utf-8", "not found"},
      {"/%zz", 404, "text/plain; charset=utf-8", "not found"},
      {"/index.html%00.js", 404, "text/plain; charset=utf-8", "not found"},
      {"/assets/%", 404, "text/plain; charset=utf-8", "not found"},
      {"", 404, "text/plain; charset=utf-8", "not found"},
  };
  for (const Case& c : cases) {
    // Stays alive while the second answer is fetched, so equal pointers below mean one shared
    // object and not a reused address.
    PageResponse r = server.Serve(c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.content_type, c.type) << c.path;
    EXPECT_EQ(r.bytes(), c.body) << c.path;
    // A file is inflated once: every later load is served the kept bytes.
    PageResponse again = server.Serve(c.path);
    EXPECT_EQ(again.bytes(), c.body) << c.path;
    if (c.status == 200) {
      ASSERT_NE(r.shared, nullptr) << c.path;
      // Compares addresses, not contents: a second inflation would give equal bytes at another
      // address.
      EXPECT_EQ(again.shared.get(), r.shared.get()) << c.path;
    }
  }
}

TEST_F(PageServerTest, UnreadableArchivesAndMissingFilesAreErrors) {
  const std::string junk = "this is not a zip archive";
  auto bad = PageArchive::Open(junk.data(), junk.size());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message().rfind("page archive: ", 0), 0u) << bad.message();

  auto archive = PageArchive::Open(bytes_.data(), bytes_.size());
  ASSERT_TRUE(archive.ok());
  auto missing = (*archive)->Read("nope.html");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "NOT_FOUND:nope.html");
  // Truncated bytes (a damaged embed) fail at open, never later.
  auto cut = PageArchive::Open(bytes_.data(), bytes_.size() / 2);
  // A zip keeps its directory at the end, so the first half alone has none to read.
  EXPECT_FALSE(cut.ok());
}

}  // namespace
}  // namespace kestrova
