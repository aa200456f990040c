// The till's addresses on the shop's network, as the phone view lists them:
// private IPv4 addresses of interfaces that are up and not loopback. The
// choice is a pure filter over what the platform reports, so it is tested
// without real interfaces; reading the interfaces is the platform's part
// (addresses_posix.cc).
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// One address of one network interface, as the platform reports it.
struct InterfaceAddress {
  bool up = false;
  bool loopback = false;
  // Dotted IPv4 text, or IPv6 text (an IPv4-mapped one, "::ffff:a.b.c.d",
  // counts as its IPv4 form); anything else is skipped.
  std::string address;
};

// The listed addresses, in the order given: interfaces that are up and not
// loopback, IPv4 addresses in 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
std::vector<std::string> FilterAddresses(const std::vector<InterfaceAddress>& all);

// Every address of every interface, in interface order then address order.
std::vector<InterfaceAddress> SystemInterfaces();

// FilterAddresses(SystemInterfaces()).
std::vector<std::string> LocalAddresses();

}  // namespace kestrova
