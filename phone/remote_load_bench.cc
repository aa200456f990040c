// Load on the phone view from a second process over loopback: one paired
// phone polls views as fast as it can, first alone, then while another loop
// keeps trying wrong pairings from the same address and is locked out.
// Prints the view rate and latency percentiles of both, what the pairing
// loop was answered, and the ratios of the two.
// Bounded: at most `views` views and `pairs` pairings, and 30 s in all.
//
//   remote_load_bench [views] [pairs]   (scripts/bench.sh runs it)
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

int Client(int fd, int views, int pairs) {
  char buf[256] = {0};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  if (n <= 0) return 1;
  char code[16], password[16];
  int port = 0;
  if (std::sscanf(buf, "%d %15s %15s", &port, code, password) != 3) return 1;

  httplib::Client phone("127.0.0.1", port);
  phone.set_read_timeout(5);
  auto nonce = phone.Post("/api/nonce", "{}", "application/json");
  if (!nonce || nonce->status != 200) return 1;
  std::string nv = Member(nonce->body, "nonce");
  std::string body = std::string("{\"code\":\"") + code + "\",\"nonce\":\"" + nv + "\",\"proof\":\"" +
                     kestrova::HmacSha256Hex(password, nv) + "\",\"name\":\"load\"}";
  auto paired = phone.Post("/api/pair", body, "application/json");
  if (!paired || paired->status != 200) return 1;
  std::string token = Member(paired->body, "token");

  const auto deadline = Clock::now() + std::chrono::seconds(30);
  struct Figures {
    size_t views = 0;
    double rate = 0, p50 = 0, p99 = 0;
    int failed = 0;
  };
  // `views` views as fast as one phone can ask, timed one by one.
  auto run_views = [&](int count) {
    std::vector<double> ms;
    Figures f;
    auto start = Clock::now();
    for (int i = 0; i < count && Clock::now() < deadline; ++i) {
      auto t0 = Clock::now();
      auto r = phone.Get("/api/view", {{"Authorization", "Bearer " + token}});
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!r || r->status != 200) ++f.failed;
    }
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))]; };
    f.views = ms.size();
    f.rate = secs > 0 ? ms.size() / secs : 0;
    f.p50 = pct(0.50);
    f.p99 = pct(0.99);
    return f;
  };

  Figures alone = run_views(views / 2);
  std::map<int, int> pair_answers;
  std::atomic<bool> views_done{false};
  std::thread guesser([&] {
    httplib::Client thief("127.0.0.1", port);
    thief.set_read_timeout(5);
    for (int i = 0; i < pairs && !views_done && Clock::now() < deadline; ++i) {
      auto r = thief.Post("/api/pair", "{\"code\":\"AAAAAA\",\"nonce\":\"x\",\"proof\":\"y\"}", "application/json");
      pair_answers[r ? r->status : 0]++;
    }
  });
  Figures attacked = run_views(views - views / 2);
  views_done = true;
  guesser.join();

  for (auto [label, f] : {std::pair{"alone", alone}, std::pair{"with a locked-out pairing loop", attacked}}) {
    std::printf("views %s: %zu at %.0f per second, p50 %.3f ms, p99 %.3f ms, failed %d\n", label, f.views, f.rate,
                f.p50, f.p99, f.failed);
  }
  std::printf("pairing loop answers:");
  for (auto& [status, count] : pair_answers) std::printf(" %d x%d", status, count);
  std::printf("\n");
  std::printf("ratio of view rate with the pairing loop to alone: %.2f\n", alone.rate > 0 ? attacked.rate / alone.rate : 0.0);
  std::printf("ratio of view p99 with the pairing loop to alone: %.2f\n", alone.p99 > 0 ? attacked.p99 / alone.p99 : 0.0);
  int failed = alone.failed + attacked.failed;
  return failed == 0 && pair_answers[429] > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Plain numbers are the bounds; options (the benchmark runner's) are ignored.
  std::vector<int> bounds;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') bounds.push_back(std::atoi(argv[i]));
  }
  int views = bounds.size() > 0 && bounds[0] > 1 ? bounds[0] : 4000;
  int pairs = bounds.size() > 1 && bounds[1] > 0 ? bounds[1] : 2000;
  int fds[2];
  if (pipe(fds) != 0) return 1;
  // The client is forked before the server starts any thread.
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(fds[1]);
    int rc = Client(fds[0], views, pairs);
    std::fflush(stdout);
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
  remote.Publish(std::string_view(
      "{\"shopName\":\"Load\",\"day\":\"2026-12-18\",\"salesToday\":1299000,\"invoicesToday\":12,\"drawer\":250000,"
      "\"debt\":0,\"unitsInStock\":40,\"repairsReady\":3,\"at\":1}"));
  std::string line = Member(*st, "port") + " " + Member(*st, "code") + " " + Member(*st, "password") + "\n";
  if (write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  remote.Stop();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
