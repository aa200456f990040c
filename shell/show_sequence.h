// The till's show sequence: how the hidden window first appears. Cloak it,
// turn glass on and show it on the calling thread; then, on a thread of its
// own, renew the glass while the first frames paint, uncloak, go full screen
// and win the keyboard focus with a few patient retries (the user may have
// switched to another program meanwhile; Focus() never takes it back).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/app.h"

namespace kestrova {

class ShowSequence {
 public:
  // Waits `d` and answers true, or answers false at once when the sequence
  // was cancelled. Tests inject one that records instead of sleeping.
  using Wait = std::function<bool(std::chrono::milliseconds d)>;

  // `host` must outlive this object. An empty `wait` sleeps for real and is
  // cut short by Cancel().
  explicit ShowSequence(WindowHost& host, Wait wait = {});
  ~ShowSequence();  // cancels and joins
  ShowSequence(const ShowSequence&) = delete;
  ShowSequence& operator=(const ShowSequence&) = delete;

  // The first steps on the calling thread, the rest on the sequence's own
  // thread. Call once.
  void Start();
  // Ends pending waits; the thread stops before its next window call.
  void Cancel();
  // Waits for the thread to end.
  void Join();

  // The steps after the window is shown (what the thread runs).
  void RunAfterShow();

 private:
  bool Sleep(std::chrono::milliseconds d);

  WindowHost& host_;
  Wait wait_;
  std::mutex mu_;  // leaf; guards cancelled_
  std::condition_variable cv_;
  bool cancelled_ = false;
  std::thread thread_;
};

}  // namespace kestrova
