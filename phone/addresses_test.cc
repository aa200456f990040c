// The address filter over made-up interfaces: no real interface is read.
#include "phone/addresses.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(AddressesTest, ListsPrivateIPv4OfInterfacesThatAreUpAndNotLoopback) {
  std::vector<InterfaceAddress> all = {
      {true, true, "127.0.0.1"},           // loopback
      {true, false, "192.168.1.20"},       // listed
      {true, false, "fe80::1"},            // IPv6
      {false, false, "192.168.7.7"},       // interface down
      {true, false, "::FFFF:10.1.2.3"},    // IPv4-mapped: its IPv4 form
      {true, false, "172.16.0.1"},         // first of 172.16/12
      {true, false, "172.31.255.254"},     // last of 172.16/12
      {true, false, "172.32.0.5"},         // just outside
      {true, false, "172.15.0.5"},         // just outside
      {true, false, "8.8.8.8"},            // public
      {true, false, "192.169.0.1"},        // not 192.168
      {true, false, "100.64.0.1"},         // carrier-grade, not listed
      {true, false, "10.0.0.256"},         // not an address
      {true, false, "10.0.0"},             // not an address
      {true, false, " 10.0.0.1"},          // not an address
      {true, false, "::ffff:8.8.8.8"},     // mapped public
      {true, false, "10.200.3.4"},         // listed, after the others in order
  };
  EXPECT_EQ(FilterAddresses(all),
            (std::vector<std::string>{"192.168.1.20", "10.1.2.3", "172.16.0.1", "172.31.255.254", "10.200.3.4"}));
  EXPECT_TRUE(FilterAddresses({}).empty());
}

TEST(AddressesTest, SystemListNeverHoldsLoopback) {
  for (const std::string& a : LocalAddresses()) EXPECT_NE(a.rfind("127.", 0), 0u) << a;
}

}  // namespace
}  // namespace kestrova
