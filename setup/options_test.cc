/*
 * Checks the command-line parser through two tables of argument lists. The first compares the
 * resulting fields for accepted spellings, including the defaults that apply when nothing is
 * given; the second expects a failure and looks for the offending name or value in its message.
 */
#include "setup/options.h"

#include <gtest/gtest.h>

namespace kestrova::setup {
namespace {

// Each row lists the expected fields in full, so an option that disturbs another one's value also
// fails. The relaunched flag is not compared.
TEST(Options, SpellingsOfFlagsAndValues) {
  struct Case {
    std::vector<std::string> args;
    bool silent, uninstall, no_desktop;
    std::string dir;
    int wait;
  } cases[] = {
      {{}, false, false, false, "", 30},
      {{"-silent", "--uninstall"}, true, true, false, "", 30},
      {{"--silent=true", "-no-desktop-shortcut=false"}, true, false, false, "", 30},
      {{"--dir", "/srv/my shop", "--wait-app=-1"}, false, false, false, "/srv/my shop", -1},
      {{"-dir=/x=y", "-wait-app", "0"}, false, false, false, "/x=y", 0},
      {{"--silent", "install.txt", "--uninstall"}, true, false, false, "", 30},  // stops at a non-option
  };
  for (const Case& c : cases) {
    Result<Options> o = ParseOptions(c.args);
    // An ASSERT, because the lines below dereference the result, which holds no Options after an
    // error.
    ASSERT_TRUE(o.ok()) << o.message();
    EXPECT_EQ(o->silent, c.silent);
    EXPECT_EQ(o->uninstall, c.uninstall);
    EXPECT_EQ(o->no_desktop_shortcut, c.no_desktop);
    EXPECT_EQ(o->dir, c.dir);
    EXPECT_EQ(o->wait_app, c.wait);
  }
}

// In the first row parsing must fail at the second argument, though the options before and after
// it are valid.
TEST(Options, UnknownOptionsAndBadValuesStopTheRun) {
  // Each of these once dropped the rest of the line silently and went on to
  // install; now each is an error naming what was wrong.
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--silent", "--wait-app=x", "--uninstall"}, "bad value \"x\" for --wait-app"},
      {{"--wait-app=99999999999"}, "bad value"},
      {{"--silent=yes"}, "bad value \"yes\" for --silent"},
      {{"--unistall"}, "unknown option --unistall"},
      {{"--dir"}, "--dir needs a value"},
      {{"--dir="}, "--dir needs a folder"},
  };
  for (const Case& c : cases) {
    Result<Options> o = ParseOptions(c.args);
    ASSERT_FALSE(o.ok()) << c.args[0];
    // Compares a fragment, so the hint at the end of a message, such as "(true or false)", can
    // change without touching the table.
    EXPECT_NE(o.message().find(c.want), std::string::npos) << o.message();
  }
}

}  // namespace
}  // namespace kestrova::setup
