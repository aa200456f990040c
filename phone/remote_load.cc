// Load on the phone view from a second process over loopback: one paired
// phone polls views as fast as it can while another loop keeps trying wrong
// pairings from the same address and is locked out. Prints the view rate
// and latency percentiles and what the pairing loop was answered.
// Bounded: at most `views` views and `pairs` pairings, and 30 s in all.
//
//   remote_load [views] [pairs]
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "phone/remote.h"

namespace {

using Clock = std::chrono::steady_clock;

// Finds the first `"name":` in the text and returns its value: a string without its quotes, or
// anything else up to the next comma or brace. From {"on":true,"port":17287,...} the name port
// gives 17287. Escapes are not decoded and an array would be cut at its first comma, so it suits
// only flat members like those read here. A missing name gives an empty string.
std::string Member(const std::string& json, const std::string& name) {
  std::string key = "\"" + name + "\":";
  size_t at = json.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (json[at] == '"') {
    size_t end = json.find('"', at + 1);
    return json.substr(at + 1, end - at - 1);
  }
  size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

// Runs in the forked child. It blocks on the pipe until the parent has a listening server, pairs
// once, then times views against the guessing loop. The result becomes the exit code.
int Client(int fd, int views, int pairs) {
  char buf[256] = {0};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  if (n <= 0) return 1;
  char code[16], password[16];
  int port = 0;
  // The widths leave room for the terminator in the 16-byte arrays; an empty code or password
  // yields fewer than three fields and ends the run.
  if (std::sscanf(buf, "%d %15s %15s", &port, code, password) != 3) return 1;

  httplib::Client phone("127.0.0.1", port);
  phone.set_read_timeout(5);
  auto nonce = phone.Post("/api/nonce", "{}", "application/json");
  if (!nonce || nonce->status != 200) return 1;
  std::string nv = Member(nonce->body, "nonce");
  // The password itself is not sent, only the HMAC of the nonce keyed with it. Pairing has to
  // finish before the guesser starts, because the lock-out is by address and both share 127.0.0.1.
  std::string body = std::string("{\"code\":\"") + code + "\",\"nonce\":\"" + nv + "\",\"proof\":\"" +
                     kestrova::HmacSha256Hex(password, nv) + "\",\"name\":\"load\"}";
  auto paired = phone.Post("/api/pair", body, "application/json");
  if (!paired || paired->status != 200) return 1;
  std::string token = Member(paired->body, "token");

  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Filled by the guesser thread alone and read only after join, so it needs no lock.
  std::map<int, int> pair_answers;
  std::thread guesser([&] {
    httplib::Client thief("127.0.0.1", port);
    thief.set_read_timeout(5);
    for (int i = 0; i < pairs && Clock::now() < deadline; ++i) {
      auto r = thief.Post("/api/pair", "{\"code\":\"AAAAAA\",\"nonce\":\"x\",\"proof\":\"y\"}", "application/json");
      // Key 0 counts requests that got no HTTP answer. The first five guesses are failures
      // answered 401, later ones 429.
      pair_answers[r ? r->status : 0]++;
    }
  });

  std::vector<double> ms;
  int failed = 0;
  auto start = Clock::now();
  for (int i = 0; i < views && Clock::now() < deadline; ++i) {
    auto t0 = Clock::now();
    auto r = phone.Get("/api/view", {{"Authorization", "Bearer " + token}});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r || r->status != 200) ++failed;
  }
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  guesser.join();

  std::sort(ms.begin(), ms.end());
  // Takes the sample at p times the count, rounded down and held to the last index: 5000 samples
  // at 0.50 read index 2500.
  auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
  std::printf("views: %zu in %.2f s = %.0f per second, failed %d\n", ms.size(), secs, ms.size() / secs, failed);
  std::printf("view latency: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", pct(0.50), pct(0.99), ms.empty() ? 0.0 : ms.back());
  std::printf("pairing loop answers:");
  for (auto& [status, count] : pair_answers) std::printf(" %d x%d", status, count);
  std::printf("\n");
  // Success needs at least one 429, so a run with five pairings or fewer exits 1.
  return failed == 0 && pair_answers[429] > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int views = argc > 1 ? std::atoi(argv[1]) : 5000;
  int pairs = argc > 2 ? std::atoi(argv[2]) : 2000;
  int fds[2];
  if (pipe(fds) != 0) return 1;
  // The client is forked before the server starts any thread.
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    // Without this close the child would hold a write end itself, and its read would not see end
    // of file if the parent quit early.
    close(fds[1]);
    int rc = Client(fds[0], views, pairs);
    std::fflush(stdout);
    // _exit skips the exit handlers inherited from the parent and does not flush stdio, hence the
    // fflush before it.
    _exit(rc);
  }
  close(fds[0]);

  kestrova::RemoteOptions o;
  o.host = "127.0.0.1";
  o.port = 0;
  o.addresses = [] { return std::vector<std::string>{}; };
  kestrova::Remote remote(std::move(o));
  kestrova::Result<std::string> st = remote.Start();
  if (!st.ok()) {
    std::fprintf(stderr, "%s\n", st.message().c_str());
    kill(child, SIGKILL);
    return 1;
  }
  // Has to follow Start, since a snapshot is refused while the view is off.
  remote.Publish(std::string_view(
      "{\"shopName\":\"Load\",\"day\":\"2026-12-18\",\"salesToday\":1299000,\"invoicesToday\":12,\"drawer\":250000,"
      "\"debt\":0,\"unitsInStock\":40,\"repairsReady\":3,\"at\":1}"));
  std::string line = Member(*st, "port") + " " + Member(*st, "code") + " " + Member(*st, "password") + "\n";
  if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  close(fds[1]);
  int status = 0;
  // The server must stay up until the child has finished, so Stop comes after the wait.
  waitpid(child, &status, 0);
  remote.Stop();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
