// The till's identity on the vendor service, as the uploader and the market
// proxy use it. Shared by the vendor link and the uploader.
#pragma once

#include <string>

namespace kestrova {

struct Credentials {
  std::string server;  // normalised address, no trailing "/"
  std::string token;   // device id + "." + device secret
  bool present = false;
};

}  // namespace kestrova
