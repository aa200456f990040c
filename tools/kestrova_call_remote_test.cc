// kestrova-call in line mode hosts the phone view: a script switches it on,
// a phone pairs over loopback, the script publishes a snapshot and the
// phone reads it; closing the input stops the view.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "phone/remote.h"
#include "shell/testing.h"

extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string ClientPath() {
  if (const char* dir = std::getenv("KESTROVA_BINARY_DIR")) {
    std::string p = std::string(dir) + "/tools/kestrova-call";
    if (fs::exists(p)) return p;
  }
  return (fs::read_symlink("/proc/self/exe").parent_path() / "kestrova-call").string();
}

// The client running in line mode, spoken to through its standard input
// and output.
class LineClient {
 public:
  explicit LineClient(const std::string& data_dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string bin = ClientPath();
    std::vector<std::string> args = {bin, "--data-dir", data_dir, "--remote-listen", "127.0.0.1:0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~LineClient() {
    if (to_) CloseInput();
    if (from_) fclose(from_);
  }
  std::string Call(const std::string& channel, const std::string& body) {
    std::fprintf(to_, "%s\t%s\n", channel.c_str(), body.c_str());
    std::fflush(to_);
    char buf[8192];
    if (!std::fgets(buf, sizeof buf, from_)) return "";
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Ends the input; answers the exit status.
  int CloseInput() {
    fclose(to_);
    to_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = 0;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

TEST(KestrovaCallRemoteTest, LineModeHostsThePhoneView) {
  signal(SIGPIPE, SIG_IGN);
  kestrova::testing::TempDir data;
  LineClient client(data.path());
  json st = json::parse(client.Call("remoteStart", "[]"));
  ASSERT_TRUE(st["on"].get<bool>()) << st.dump();
  int port = st["port"];
  ASSERT_GT(port, 0);

  httplib::Client phone("127.0.0.1", port);
  phone.set_read_timeout(5);
  auto nonce = phone.Post("/api/nonce", "{}", "application/json");
  ASSERT_TRUE(nonce && nonce->status == 200);
  std::string n = json::parse(nonce->body)["nonce"];
  json body = {{"code", st["code"]}, {"nonce", n}, {"name", "script"},
               {"proof", kestrova::HmacSha256Hex(st["password"].get<std::string>(), n)}};
  auto paired = phone.Post("/api/pair", body.dump(), "application/json");
  ASSERT_TRUE(paired && paired->status == 200);
  std::string token = json::parse(paired->body)["token"];

  EXPECT_EQ(client.Call("remotePublish", R"([{"shopName":"Script","salesToday":5}])"), "true");
  auto view = phone.Get("/api/view", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->body, R"({"shopName":"Script","salesToday":5})");
  json after = json::parse(client.Call("remoteStatus", "[]"));
  ASSERT_EQ(after["devices"].size(), 1u);
  EXPECT_EQ(after["devices"][0]["name"], "script");

  EXPECT_EQ(client.CloseInput(), 0);
  EXPECT_FALSE(phone.Get("/"));  // stopped with the client
}

}  // namespace
