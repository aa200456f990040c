// vendor-standin: the stand-in vendor service for a developer running the
// till by hand (a build with the developer switch). It prints the settings
// the till needs and, with --enrol, writes the till's identity into the
// data folder's control file so the till starts enrolled.
//
//   vendor-standin [--port N] [--seed BASE64] [--device ID:SECRET]
//                  [--enrol DATA_DIR] [--owner-code XXXX-XXXX]
//                  [--command JSON]... [--answer JSON]
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/standin/standin.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: vendor-standin [--port N] [--seed BASE64] [--device ID:SECRET]\n"
               "                      [--enrol DATA_DIR] [--owner-code CODE] [--command JSON]...\n"
               "                      [--answer JSON]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using nlohmann::json;
  kestrova::standin::StandIn s;
  int port = 0;
  std::string device = "dev-1", secret = "secret-1", enrol;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--port") {
      port = std::atoi(v.c_str());
    } else if (a == "--seed") {
      if (!s.SetSeed(v)) return Usage();
    } else if (a == "--device") {
      size_t colon = v.find(':');
      if (colon == std::string::npos) return Usage();
      device = v.substr(0, colon);
      secret = v.substr(colon + 1);
    } else if (a == "--enrol") {
      enrol = v;
    } else if (a == "--owner-code") {
      s.AddOwnerCode(v);
    } else if (a == "--command") {
      json c = json::parse(v, nullptr, false);
      if (!c.is_object()) return Usage();
      s.AddCommand(c);
    } else if (a == "--answer") {
      json f = json::parse(v, nullptr, false);
      if (!f.is_object()) return Usage();
      s.SetAnswerFields(f);
    } else {
      return Usage();
    }
  }
  json store = {{"id", "store-dev"}, {"name", "Stand-in shop"}};
  s.AddDevice(device, secret, store);
  if (!s.Start(port)) {
    std::fprintf(stderr, "vendor-standin: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  if (!enrol.empty()) {
    std::filesystem::create_directories(enrol);
    ::chmod(enrol.c_str(), 0700);
    std::string file = (std::filesystem::path(enrol) / "pelvar.json").string();
    json c = {{"server", s.url()},       {"deviceId", device}, {"deviceSecret", secret},
              {"store", store},          {"payload", ""},      {"sig", ""},
              {"done", json::array()},   {"acks", json::array()}, {"wipedAt", 0}};
    ::umask(077);
    std::ofstream(file) << c.dump(1) << "\n";
    std::printf("enrolled: %s\n", file.c_str());
  }
  std::printf("KESTROVA_SERVER=%s\nKESTROVA_SERVER_PUBKEY=%s\n# seed (reuse with --seed): %s\n",
              s.url().c_str(), s.public_key().c_str(), s.seed().c_str());
  std::fflush(stdout);
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  while (!g_stop) pause();
  s.Stop();
  return 0;
}
