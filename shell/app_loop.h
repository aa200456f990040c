// The platform's application loop and the till's window, as the till's run
// (till.cc) sees them. Each platform realises both in app_loop_<platform>.cc
// and window_<platform>.cc (GTK: a GtkApplication and its window); the run
// itself, with its start, show and close order, is shared.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "base/status.h"
#include "shell/app.h"
#include "shell/web_view.h"

namespace kestrova {

// The window that holds the till's page: the WindowHost the App and the show
// sequence drive, plus what only the run asks of it.
class TillWindow : public WindowHost {
 public:
  // Main thread: a second launch asked for the till: restore and raise.
  virtual void Raise() = 0;
  // Main thread: the page asked to start moving the window (its drag strip).
  virtual void BeginMoveDrag() = 0;
  // Main thread: takes the window off the screen at once, so a close feels
  // immediate while the close sequence still runs.
  virtual void Hide() = 0;
  // Main thread: destroys the window; later calls do nothing.
  virtual void Destroy() = 0;
};

class AppLoop {
 public:
  // Main thread. `app_id` names the till to the platform's single-instance
  // mechanism (GTK: the session bus), where it has one.
  static std::unique_ptr<AppLoop> Create(std::string_view app_id);

  virtual ~AppLoop() = default;

  // Runs the loop until Quit(). `activate` runs on the main thread once the
  // loop is up, and again whenever another launch reaches this one through
  // the platform's own single-instance mechanism. `stop` runs on the main
  // thread when the system asks the program to end (SIGTERM, SIGINT).
  // Answers an error when the loop itself failed.
  virtual Status Run(std::function<void()> activate, std::function<void()> stop) = 0;
  // Main thread: Run() returns once the current callback is done.
  virtual void Quit() = 0;
  // Any thread: runs `fn` on the main thread, later, in order of posting.
  virtual void Post(std::function<void()> fn) = 0;
  // Main thread: runs `fn` once on the main thread after `delay`, unless the
  // loop is gone by then.
  virtual void After(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Main thread: runs `fn` on the main thread whenever the descriptor `fd`
  // has something to read, until Unwatch() with the answered id.
  virtual int Watch(int fd, std::function<void()> fn) = 0;
  virtual void Unwatch(int id) = 0;
  // Main thread, after Run() returned: runs what is already waiting for the
  // main thread (posted work, window requests) without waiting for more.
  virtual void RunPending() = 0;

  // Main thread: the till's window, hidden, holding `view`, which outlives
  // it. `on_close` runs on the main thread when the window is asked to close.
  virtual std::unique_ptr<TillWindow> NewWindow(WebView& view, std::function<void()> on_close) = 0;
};

}  // namespace kestrova
