// Interfaces on POSIX systems, through getifaddrs.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "phone/addresses.h"

namespace kestrova {

// Walks the linked list from getifaddrs and turns its IPv4 and IPv6 entries into text; an
// interface with several addresses gives several results.
std::vector<InterfaceAddress> SystemInterfaces() {
  std::vector<InterfaceAddress> out;
  struct ifaddrs* list = nullptr;
  // A failed read looks the same to the caller as having no interfaces.
  if (getifaddrs(&list) != 0) return out;
  for (struct ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface without an address has a null pointer here.
    if (!it->ifa_addr) continue;
    // Sized for the longest IPv6 text, so IPv4 fits too.
    char text[INET6_ADDRSTRLEN] = {0};
    int family = it->ifa_addr->sa_family;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<struct sockaddr_in*>(it->ifa_addr);
      if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
    } else if (family == AF_INET6) {
      auto* in6 = reinterpret_cast<struct sockaddr_in6*>(it->ifa_addr);
      if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) continue;
    } else {
      // Other families, such as link-layer entries on Linux, hold no IP address.
      continue;
    }
    InterfaceAddress a;
    a.up = (it->ifa_flags & IFF_UP) != 0;
    a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    a.address = text;
    out.push_back(std::move(a));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace kestrova
