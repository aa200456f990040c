#include "shell/till.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shell/show_sequence.h"
#include "shell/web_bridge.h"

namespace kestrova {
namespace {

class Till {
 public:
  Till(const TillOptions& o, AppLoop& loop) : o_(o), loop_(loop) {}

  Status Run() {
    Status run = loop_.Run([this] { Activate(); }, [this] { Close(); });
    Finish();
    return run;
  }

 private:
  void Activate() {
    if (window_) {
      // Another launch reached us through the platform.
      SecondInstance();
      return;
    }
    if (closing_) return;
    Start();
  }

  void Start() {
    // The store is open (or its failure kept) before the page loads.
    o_.app->Startup();

    WebViewOptions wv;
    wv.profile_dir = o_.profile_dir.empty() ? WebviewProfile(o_.app->data_dir()) : o_.profile_dir;
    wv.developer = o_.developer;
    WebBridgeOptions wb;
    wb.app = o_.app;
    wb.server = o_.server;
    wb.call_key = WebBridge::NewCallKey();
    wb.developer = o_.developer;
    wb.on_loaded = [this] { DomReady(); };
    wb.on_drag = [this] {
      if (window_) window_->BeginMoveDrag();
    };
    wb.open_outside = [](const std::string& url) { OpenInSystemBrowser(url); };
    bridge_ = std::make_unique<WebBridge>(std::move(wb), WebView::Create(wv));
    window_ = loop_.NewWindow(bridge_->view(), [this] { Close(); });
    show_ = std::make_unique<ShowSequence>(*window_);
    o_.app->SetWindowHost(window_.get());
    // The boot backup waits until the window is on the screen, so copying a
    // big shop never holds up the first frame; App::Shutdown takes it should
    // the window never show.
    o_.app->SetShowWindow([this] {
      show_->Start();
      o_.app->StartBootBackup();
    });
    if (o_.lock && o_.lock->listen_fd() >= 0) {
      raise_watch_ = loop_.Watch(o_.lock->listen_fd(), [this] {
        if (o_.lock->AcceptOne()) SecondInstance();
      });
    }
    bridge_->Load();
  }

  // The page has loaded: glass on, and the fallback that shows the window
  // should the page never report itself ready.
  void DomReady() {
    if (closing_ || !window_) return;
    window_->GlassOn();
    if (!fallback_armed_) {
      fallback_armed_ = true;
      loop_.After(o_.show_fallback, [this] {
        if (!closing_) o_.app->ShowWindowOnce();
      });
    }
    if (o_.developer && !o_.test_script.empty() && !test_started_) {
      test_started_ = true;
      RunTestScript();
    }
  }

  void SecondInstance() {
    if (window_ && !closing_) window_->Raise();
  }

  // Every way of closing the till ends here: the window's close, the page's
  // "windowClose", and the system's stop request. The close sequence runs
  // once the loop has ended (Finish).
  void Close() {
    if (closing_) return;
    closing_ = true;
    if (window_) window_->Hide();
    loop_.Quit();
  }

  void Finish() {
    if (raise_watch_ >= 0) loop_.Unwatch(raise_watch_);
    raise_watch_ = -1;
    if (show_) {
      show_->Cancel();
      show_->Join();
    }
    o_.app->SetShowWindow(nullptr);
    o_.app->Shutdown();
    if (bridge_) bridge_->StopCalls();
    // What the calls' threads queued for the main thread (window requests
    // among them) runs now, while the window and the view still exist.
    loop_.RunPending();
    o_.app->SetWindowHost(nullptr);
    show_.reset();
    if (window_) window_->Destroy();
    window_.reset();
    bridge_.reset();
  }

  void RunTestScript() {
    std::ifstream in(o_.test_script, std::ios::binary);
    if (!in) {
      WriteTestResult("ERROR: cannot read " + o_.test_script + ": " + std::strerror(errno));
      return;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bridge_->view().RunScript(text, [this](std::string out) { WriteTestResult(out); });
  }

  void WriteTestResult(const std::string& line) {
    if (o_.test_out.empty()) {
      std::printf("[test] %s\n", line.c_str());
      std::fflush(stdout);
      return;
    }
    if (FILE* f = std::fopen(o_.test_out.c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }

  TillOptions o_;
  AppLoop& loop_;
  std::unique_ptr<WebBridge> bridge_;
  std::unique_ptr<TillWindow> window_;
  std::unique_ptr<ShowSequence> show_;
  int raise_watch_ = -1;
  bool closing_ = false;
  bool fallback_armed_ = false;
  bool test_started_ = false;
};

}  // namespace

Status RunTill(const TillOptions& options, AppLoop& loop) {
  Till till(options, loop);
  return till.Run();
}

}  // namespace kestrova
