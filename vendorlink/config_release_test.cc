// Built from the settings source with the developer switch undefined, as a
// shipped till is: the environment cannot move the link to another server
// or make it trust another key.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "vendorlink/config.h"

namespace kestrova {
namespace {

TEST(ReleaseSettingsTest, EnvironmentCannotReplaceServerOrKey) {
#ifdef KESTROVA_DEVELOPER
  FAIL() << "this target must be compiled without the developer switch";
#endif
  EXPECT_FALSE(DeveloperSwitch());
  ::setenv("KESTROVA_SERVER", "http://127.0.0.1:9", 1);
  ::setenv("KESTROVA_SERVER_PUBKEY", "Xf8eGi8hAOBLsaEAfdoaJhGaoOuAfKGvDqr8r3tP1Lw=", 1);
  LinkConfig c = BuildConfig();
  EXPECT_FALSE(c.off);
  EXPECT_EQ(c.server, "https://vendor.example/api");
  auto want = DecodeStdBase64("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(std::string(c.key.begin(), c.key.end()), *want);
  ::unsetenv("KESTROVA_SERVER");
  ::unsetenv("KESTROVA_SERVER_PUBKEY");
}

}  // namespace
}  // namespace kestrova
