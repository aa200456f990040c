// Shared test fixture for the store's tests: a private temporary folder, a
// store opened in it with a steppable clock, and direct row helpers that do
// not go through the write path under test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "store/sql.h"
#include "store/store.h"

namespace kestrova::testing {

// A fresh folder under the system temp folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrova-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The JSON string literal of a plain text (no escapes needed in tests).
inline std::string J(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A store in a temporary folder with a clock the test steps by hand.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(); }

  void Reopen() {
    store.reset();
    StoreOptions opts;
    opts.now_ms = [this] { return now.load(); };
    auto opened = Store::Open(dir / "data/shop.sqlite", opts);
    ASSERT_TRUE(opened.ok()) << opened.message();
    store = std::move(*opened);
  }

  // Inserts one row directly, bypassing the write operations.
  void Put(std::string_view coll, std::string_view id, std::string_view doc, std::optional<int64_t> voided_at = {}) {
    auto st = Stmt::Prepare(store->db(), "INSERT INTO \"" + std::string(coll) + "\" (id, doc, voided_at) VALUES (?, ?, ?)");
    ASSERT_TRUE(st.ok()) << st.message();
    st->BindText(1, id);
    st->BindText(2, doc);
    if (voided_at) st->BindInt(3, *voided_at);
    ASSERT_TRUE(st->Run().ok());
  }

  // One integer from a query, for checks on the tables themselves.
  int64_t Scalar(const std::string& sql) {
    auto st = Stmt::Prepare(store->db(), sql);
    EXPECT_TRUE(st.ok()) << st.message();
    if (!st.ok()) return -1;
    auto row = st->Step();
    EXPECT_TRUE(row.ok() && *row) << sql;
    return row.ok() && *row ? st->Int(0) : -1;
  }

  TempDir dir;
  std::atomic<int64_t> now{1'700'000'000'000};
  std::unique_ptr<Store> store;
};

}  // namespace kestrova::testing
