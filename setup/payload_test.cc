// The payload appended to a program file: read back whole, and every way a
// setup file can be damaged reported as damage, never as a write failure.
#include "setup/payload.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace kestrova::setup {
namespace {
namespace fs = std::filesystem;

std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
// The temporary stream is closed at the end of the statement, so the data is in the file before
// the next line reads it.
void WriteFile(const std::string& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; }

// Gives each test a fresh folder holding a program file "till" and a file "setup" that already has
// it appended.
class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder;
    // remove_all clears what an earlier run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("kv_payload_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    till_.reserve(300000);
    std::mt19937 rnd(7);  // little to compress, so the gzip member is long
    // 64 values carry 6 bits per byte, so the member stays near three quarters of the input, about
    // 225000 bytes, and spans several 64 KiB input chunks of the stream.
    for (int i = 0; i < 300000; ++i) till_ += static_cast<char>(rnd() % 64);
    WriteFile(path("till"), till_);
    WriteFile(path("setup"), "ELF setup program");
    ASSERT_TRUE(AppendPayload(path("setup"), path("till"), "1.0.3").ok());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* n) { return (dir_ / n).string(); }

  fs::path dir_;
  std::string till_;
};

TEST_F(PayloadTest, TheProgramComesBackWholeAndChecked) {
  Error e;
  Result<Payload> p = LoadPayload(path("setup"), &e);
  ASSERT_TRUE(p.ok()) << p.message();
  EXPECT_EQ(p->version, "1.0.3");
  EXPECT_EQ(p->size, 300000);
  EXPECT_EQ(p->sha256.size(), 64u);
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(ReadFile(path("setup")).rfind("ELF setup program", 0), 0u);  // the program's bytes untouched
  Error w = WritePayload(*p, path("out"), nullptr);
  ASSERT_TRUE(w.ok()) << w.message;
  EXPECT_EQ(ReadFile(path("out")), till_);
}

// Damage is split by when it can be noticed: LoadPayload sees only the footer and description,
// while the compressed bytes are first examined when WritePayload uses the stream. Both routes
// must end in kDamaged.
TEST_F(PayloadTest, DamageIsReportedAsDamage) {
  const std::string whole = ReadFile(path("setup"));
  const size_t gz_at = std::string("ELF setup program").size();
  struct Case {
    const char* name;
    std::string bytes;
    bool load_fails;  // else the damage shows while streaming
  } cases[] = {
      {"no payload at all", "ELF setup program", true},
      {"footer cut off", whole.substr(0, whole.size() - 3), true},
      {"a flipped byte inside the compressed program", [&] {
         std::string b = whole;
         // The midpoint falls inside the gzip member, because the description and footer after it
         // are tiny by comparison.
         b[gz_at + (whole.size() - gz_at) / 2] ^= 0x55;
         return b;
       }(), false},
      {"not gzip", [&] {
         std::string b = whole;
         // Breaks the first byte of the gzip signature. The footer is intact, so loading succeeds
         // and the stream's Init refuses it.
         b[gz_at] = 'X';
         return b;
       }(), false},
  };
  for (const Case& c : cases) {
    WriteFile(path("bad"), c.bytes);
    Error e;
    Result<Payload> p = LoadPayload(path("bad"), &e);
    if (c.load_fails) {
      EXPECT_FALSE(p.ok()) << c.name;
      EXPECT_EQ(e.fault, Fault::kDamaged) << c.name;
      EXPECT_EQ(e.message.rfind("the setup file is damaged: ", 0), 0u) << e.message;
      continue;
    }
    ASSERT_TRUE(p.ok()) << c.name << ": " << p.message();
    Error w = WritePayload(*p, path("out"), nullptr);
    EXPECT_EQ(w.fault, Fault::kDamaged) << c.name << ": " << w.message;
  }
  // Three bytes are fewer than the 40-byte footer, so the size check fails before any footer is
  // read.
  WriteFile(path("bad"), "ELF");
  Error e;
  EXPECT_FALSE(LoadPayload(path("bad"), &e).ok());
  EXPECT_NE(e.message.find("built without Kestrova inside"), std::string::npos);
}

TEST_F(PayloadTest, ABadDescriptionIsRefused) {
  // A description with size 0, framed by a valid footer.
  std::string meta = R"({"version":"1.0.3","size":0,"sha256":""})";
  std::string b = "ELF";
  auto le = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  // The description starts at 3, right after "ELF". The footer gives the gzip range as offset 3,
  // length 0, so the range checks pass and the zero size is what gets refused.
  const uint64_t meta_off = b.size();
  b += meta;
  le(3);
  le(0);
  le(meta_off);
  le(meta.size());
  b += "KVSETUP1";
  WriteFile(path("bad"), b);
  Error e;
  EXPECT_FALSE(LoadPayload(path("bad"), &e).ok());
  EXPECT_EQ(e.message, "the setup file is damaged: bad meta.json");
}

}  // namespace
}  // namespace kestrova::setup
