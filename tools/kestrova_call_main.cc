// kestrova-call: answers page calls from the command line over the till's
// own store, for support staff, scripts and tests.
//
//   kestrova-call [--data-dir DIR] [--outbox] CHANNEL [BODY]
//   kestrova-call [--data-dir DIR] [--outbox]      (lines "CHANNEL<TAB>BODY" on stdin)
//
// In line mode it also hosts the owner's phone view as the till does, so a
// script can switch it on ("remoteStart"), pair a phone and publish a
// snapshot without a window; the view stops at the end of the input.
//
// It opens the store directly: no uploader or vendor link loop runs and no
// backup is taken on start, on a schedule or at the end (it is not the
// till). At the end it closes the store with the store's close sequence, so
// the write-ahead journal is folded into the file.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "print/print_cups.h"
#include "shell/app.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrova-call [--data-dir DIR] [--outbox] CHANNEL [BODY]\n"
    "       kestrova-call [--data-dir DIR] [--outbox] < calls\n"
    "\n"
    "Answers calls of the till's page-shell channels over the shop's store and\n"
    "prints each answer as one line of JSON (an error is {\"error\":text}).\n"
    "\n"
    "  CHANNEL [BODY]  one call; BODY is the JSON array of arguments, \"[]\" when\n"
    "                  left out.\n"
    "  (no CHANNEL)    reads lines \"CHANNEL<TAB>BODY\" from standard input and\n"
    "                  answers each with one line, in order, over one open store;\n"
    "                  a line without a tab is a call with \"[]\". The store is\n"
    "                  closed at the end of the input.\n"
    "  --data-dir DIR  the data folder (default: the till's own)\n"
    "  --outbox        record the sync ops of writes, as a till with a vendor\n"
    "                  identity does\n"
    "  --remote-listen HOST:PORT\n"
    "                  where the phone view listens once \"remoteStart\" is\n"
    "                  called (default 0.0.0.0:17287, as the till); port 0 takes\n"
    "                  any free port, which the status shows\n"
    "  --help          this text\n"
    "\n"
    "The print channels (printHtml, listPrinters, printerDevices, printerAdd)\n"
    "reach the system's CUPS printers, or the scheduler CUPS_SERVER names.\n"
    "No backups are taken and no background service runs. With VORN_LOG set,\n"
    "the till's log lines are written to standard output too, between the\n"
    "answers.\n"
    "The phone view (remote* channels) is off until \"remoteStart\" and is\n"
    "stopped at the end.\n"
    "Exit status: 0 when the calls were answered, 2 on a usage error.\n";

void Answer(kestrova::App& app, std::string_view channel, std::string_view body) {
  std::string out = app.Invoke(channel, body);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);  // another program may be waiting for this line
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "kestrova-call: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kestrova::AppOptions options;
  options.services = false;
  // The same printers as the till, so printing can be tried without a window.
  options.printer = kestrova::MakeCupsPrinter();
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--outbox") {
      options.force_outbox = true;
    } else if (arg == "--remote-listen" || arg.rfind("--remote-listen=", 0) == 0) {
      std::string v;
      if (arg == "--remote-listen") {
        if (i + 1 >= argc) return UsageError("--remote-listen needs HOST:PORT");
        v = argv[++i];
      } else {
        v = std::string(arg.substr(16));
      }
      size_t colon = v.rfind(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == v.size() ||
          v.find_first_not_of("0123456789", colon + 1) != std::string::npos || v.size() - colon > 6) {
        return UsageError("--remote-listen needs HOST:PORT");
      }
      int port = std::stoi(v.substr(colon + 1));
      if (port > 65535) return UsageError("--remote-listen needs a port up to 65535");
      options.remote_host = v.substr(0, colon);
      options.remote_port = port;
    } else if (arg == "--data-dir") {
      if (i + 1 >= argc) return UsageError("--data-dir needs a folder");
      options.data_dir = argv[++i];
      if (options.data_dir.empty()) return UsageError("--data-dir needs a folder");
    } else if (arg.rfind("--data-dir=", 0) == 0) {
      options.data_dir = std::string(arg.substr(11));
      if (options.data_dir.empty()) return UsageError("--data-dir needs a folder");
    } else if (arg == "--") {
      for (++i; i < argc; ++i) positional.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() > 2) return UsageError("too many arguments");

  kestrova::App app(std::move(options));
  // A store that cannot be opened is not a usage error: every store call
  // then answers the open error, as in the till.
  (void)app.Startup();

  if (!positional.empty()) {
    Answer(app, positional[0], positional.size() > 1 ? positional[1] : "[]");
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        Answer(app, line, "[]");
      } else {
        Answer(app, std::string_view(line).substr(0, tab), std::string_view(line).substr(tab + 1));
      }
    }
  }
  app.Shutdown();
  return 0;
}
