/*
 * Checks the order of window calls and pauses. FakeHost logs the calls and the injected wait logs
 * its durations into the same list, so one comparison covers both without real sleeping. A second
 * test uses real waits to show that Cancel ends them.
 */
#include "shell/show_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// Records every window call; Focus() answers from a script of results.
class FakeHost : public WindowHost {
 public:
  std::vector<std::string> log;
  std::deque<bool> focus_results;
  bool full_screen = false;

  void Show() override { log.push_back("show"); }
  void ToggleFullScreen() override {
    log.push_back("fullscreen");
    full_screen = !full_screen;
  }
  bool IsFullScreen() override { return full_screen; }
  void GlassOn() override { log.push_back("glass"); }
  void Cloak() override { log.push_back("cloak"); }
  void Uncloak() override { log.push_back("uncloak"); }
  bool Focus() override {
    // An empty script answers false, which is how the "never won" case fails all its attempts with
    // no results listed.
    bool r = focus_results.empty() ? false : focus_results.front();
    if (!focus_results.empty()) focus_results.pop_front();
    log.push_back(r ? "focus:ok" : "focus:no");
    return r;
  }
};

struct Case {
  const char* name;
  std::vector<bool> focus;
  bool starts_full_screen;
  // Counts waits from zero, so 1 is the 80 ms wait.
  int cancel_at_wait;  // -1: never
  std::vector<std::string> expected;
};

TEST(ShowSequenceTest, StepsInOrderWithPatientFocus) {
  // The steps up to uncloaking, shared by the cases that get that far: glass once before showing
  // and again after each of the three waits.
  const std::vector<std::string> kHead = {"cloak", "glass", "show", "wait:40", "glass", "wait:80",
                                          "glass", "wait:120", "glass", "uncloak"};
  auto with_head = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = kHead;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::vector<Case> cases = {
      {"focus at once", {true}, false, -1,
       with_head({"fullscreen", "focus:ok", "wait:300", "glass"})},
      {"already full screen", {true}, true, -1, with_head({"focus:ok", "wait:300", "glass"})},
      {"focus on the third try", {false, false, true}, false, -1,
       with_head({"fullscreen", "focus:no", "wait:300", "glass", "wait:200", "focus:no", "wait:500",
                  "focus:ok"})},
      {"focus never won: four retries, then give up", {}, false, -1,
       with_head({"fullscreen", "focus:no", "wait:300", "glass", "wait:200", "focus:no",
                  "wait:500", "focus:no", "wait:1000", "focus:no", "wait:1500", "focus:no"})},
      {"cancelled while renewing the glass", {true}, false, 1,
       {"cloak", "glass", "show", "wait:40", "glass", "wait:80"}},
      {"cancelled between focus retries", {false}, false, 5,
       with_head({"fullscreen", "focus:no", "wait:300", "glass", "wait:200", "focus:no",
                  "wait:500"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.full_screen = c.starts_full_screen;
    host.focus_results.assign(c.focus.begin(), c.focus.end());
    int waits = 0;
    ShowSequence seq(host, [&](std::chrono::milliseconds d) {
      host.log.push_back("wait:" + std::to_string(d.count()));
      // With cancel_at_wait 5 the waits of 40, 80, 120, 300 and 200 answer true and the sixth,
      // 500, answers false. That wait is still logged, but no window call may follow it.
      return waits++ != c.cancel_at_wait;
    });
    seq.Start();
    // The sequence's thread writes the log without a lock, so it may be read only after the join.
    seq.Join();
    EXPECT_EQ(host.log, c.expected);
  }
}

TEST(ShowSequenceTest, CancelCutsARealWaitShort) {
  FakeHost host;
  ShowSequence seq(host);  // real waits, ended by Cancel
  seq.Start();
  seq.Cancel();
  seq.Join();
  // Uncloaking comes after three waits totalling 240 ms, so its absence shows that the cancel
  // arrived during them or before.
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "uncloak"), 0);
}

}  // namespace
}  // namespace kestrova
