/*
 * Start makes the first window calls on the caller's thread and leaves the rest to RunAfterShow on
 * a second one. Pauses there go through Sleep, and a false answer ends the sequence. The
 * destructor cancels before joining, so a real wait ends early.
 */
#include "shell/show_sequence.h"

namespace kestrova {

using std::chrono::milliseconds;

ShowSequence::ShowSequence(WindowHost& host, Wait wait) : host_(host), wait_(std::move(wait)) {}

ShowSequence::~ShowSequence() {
  Cancel();
  Join();
}

void ShowSequence::Start() {
  host_.Cloak();
  host_.GlassOn();
  host_.Show();
  thread_ = std::thread([this] { RunAfterShow(); });
}

void ShowSequence::Cancel() {
  std::lock_guard<std::mutex> lock(mu_);
  cancelled_ = true;
  cv_.notify_all();
}

void ShowSequence::Join() {
  if (thread_.joinable()) thread_.join();
}

bool ShowSequence::Sleep(milliseconds d) {
  if (wait_) return wait_(d);
  std::unique_lock<std::mutex> lock(mu_);
  // The predicate is tested before waiting, so a Cancel that came earlier is not missed, and a
  // spurious wake-up does not end the pause.
  return !cv_.wait_for(lock, d, [this] { return cancelled_; });
}

void ShowSequence::RunAfterShow() {
  // The compositor may drop the glass while the first frames arrive.
  for (milliseconds d : {milliseconds(40), milliseconds(80), milliseconds(120)}) {
    if (!Sleep(d)) return;
    host_.GlassOn();
  }
  host_.Uncloak();
  if (!host_.IsFullScreen()) host_.ToggleFullScreen();
  bool focused = host_.Focus();
  if (!Sleep(milliseconds(300))) return;
  host_.GlassOn();
  for (milliseconds d : {milliseconds(200), milliseconds(500), milliseconds(1000),
                         milliseconds(1500)}) {
    if (focused) break;
    if (!Sleep(d)) return;
    focused = host_.Focus();
  }
}

}  // namespace kestrova
