#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kestrova {
namespace {
std::mutex g_log_mu;  // guards g_sink and stdout writes; a leaf lock
std::function<void(std::string_view)>* g_sink = nullptr;

bool EnvEnabled() {
  // Any non-empty value turns logging on; unset or empty leaves it off.
  static const bool on = [] {
    const char* v = std::getenv("VORN_LOG");
    return v != nullptr && *v != '\0';
  }();
  return on;
}
}  // namespace

bool LogEnabled() {
  std::lock_guard<std::mutex> lock(g_log_mu);
  return g_sink != nullptr || EnvEnabled();
}

void Log(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_log_mu);
  if (g_sink) {
    (*g_sink)(line);
    return;
  }
  if (!EnvEnabled()) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void SetLogSinkForTest(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(g_log_mu);
  delete g_sink;
  g_sink = sink ? new std::function<void(std::string_view)>(std::move(sink)) : nullptr;
}

}  // namespace kestrova
