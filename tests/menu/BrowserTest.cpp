// The score web page is handed to xdg-open as one argument, never through a shell.
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "platform/Browser.h"

namespace menu_testing {
namespace {

TEST(Browser, TheAddressReachesTheOpenerAsOneUntouchedArgument) {
  testing_support::TempDir dir;
  OpenerOnPath opener(dir.path());
  // Text a shell would split, expand or run: it must arrive exactly as given.
  const std::string url =
      "http://host.test/scores.php?difficulty=1&x=$(touch " + dir.path() + "/ran) ; `id` 'q' \"d\" *";
  std::string why;
  const pid_t pid = platform::openInBrowser(url, why);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(opener.arguments(), "1\n" + url + "\n");
  EXPECT_FALSE(testing_support::fileExists(dir.path() + "/ran"));
}

TEST(Browser, NoOpenerOnThePathIsToldWithItsReason) {
  testing_support::TempDir dir;
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", dir.path().c_str(), 1);
  std::string why;
  EXPECT_EQ(platform::openInBrowser("http://host.test/scores.php?difficulty=0", why), -1);
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(why, "xdg-open was not found on PATH (Debian's package xdg-utils installs it)");
}

}  // namespace
}  // namespace menu_testing
