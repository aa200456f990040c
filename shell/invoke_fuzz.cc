// libFuzzer target: random channels and bodies through App::Invoke over one
// open store. A crash, a sanitizer report or an answer that is not one JSON
// value is a failure.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/app.h"
#include "shell/dispatcher.h"
#include "store/jsvalue.h"
#include "store/store.h"

namespace {

kestrova::App* g_app = nullptr;
std::string* g_dir = nullptr;

// At a normal end of the run the store is closed and its folder removed;
// after a crash the folder stays for a look.
void CleanUp() {
  delete g_app;
  g_app = nullptr;
  if (g_dir) std::filesystem::remove_all(*g_dir);
}

kestrova::App& TheApp() {
  // Made once and kept for the whole run.
  static kestrova::App* app = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kv-fuzz-invoke-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    g_dir = new std::string(tmpl);
    kestrova::AppOptions o;
    o.data_dir = tmpl;
    o.services = false;  // no loops, no boot or scheduled backups
    o.force_outbox = true;
    // An input may switch the phone view on: loopback and a free port only.
    o.remote_host = "127.0.0.1";
    o.remote_port = 0;
    auto* a = new kestrova::App(o);
    if (!a->Startup().ok()) std::abort();
    g_app = a;
    std::atexit(CleanUp);
    return a;
  }();
  return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto& names = kestrova::ChannelNames();
  std::string channel;
  uint8_t pick = in.ConsumeIntegral<uint8_t>();
  if (pick < names.size()) {
    channel = std::string(names[pick]);
  } else {
    channel = in.ConsumeRandomLengthString(24);
  }
  // Quitting is the window program's business, and every backup is a full
  // copy of the store: keep those out (backups a few times per thousand).
  if (channel == "windowClose") return 0;
  if (channel == "backup" && in.ConsumeIntegral<uint8_t>() != 0) return 0;
  // Half the bodies start as a store call on a real collection, so the
  // fuzzer reaches past the collection check without having to find a name.
  std::string body;
  if (in.ConsumeBool()) {
    const auto& colls = kestrova::Collections();
    size_t c = in.ConsumeIntegralInRange<size_t>(0, colls.size() - 1);
    body = "[\"" + std::string(colls[c].name) + "\"," + in.ConsumeRemainingBytesAsString() + "]";
  } else {
    body = in.ConsumeRemainingBytesAsString();
  }

  std::string out = TheApp().Invoke(channel, body);
  kestrova::Status st = kestrova::CheckJSON(out);
  if (!st.ok()) {
    std::fprintf(stderr, "answer is not JSON (%s): channel %s answer %s\n", st.message().c_str(),
                 channel.c_str(), out.c_str());
    std::abort();
  }
  return 0;
}
