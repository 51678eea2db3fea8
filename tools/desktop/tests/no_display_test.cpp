// The programs with windows, started by a person where there is no desktop: each says why in one
// line on standard error and ends with a failure code, instead of waiting with nothing on
// screen. The headless window system is never taken in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/hostroot.h"
#include "testkit/program.h"

namespace desktop_test {
namespace {

struct ProgramCase {
  const char* name;  // the program's own name, which starts its line
  const char* path;
};

const ProgramCase kPrograms[] = {
    {"caredesk", KQ_CAREDESK_PROGRAM},     {"flashkit", KQ_FLASHKIT_PROGRAM}, {"jobpeek", KQ_JOBPEEK_PROGRAM},
    {"alphamaker", KQ_ALPHAMAKER_PROGRAM}, {"pkgsetup", KQ_PKGSETUP_PROGRAM}, {"notifier", KQ_NOTIFIER_PROGRAM},
};

// The environment of a person's shell with the desktop variables as given.
std::vector<std::string> Environment(const kq::testkit::TempHostRoot& root, std::vector<std::string> desktop) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + root.path().string(),
                                  "XDG_RUNTIME_DIR=" + root.path().string(), "KQ_HOST_ROOT=" + root.path().string()};
  env.insert(env.end(), desktop.begin(), desktop.end());
  return env;
}

// Its one line on standard error: "<program>: no display: <why>".
void ExpectNoDisplayLine(const kq::testkit::ProgramResult& r, const char* program, const std::string& why) {
  EXPECT_EQ(r.status, 1);
  const std::string start = std::string(program) + ": no display: ";
  EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line: " << r.err;
}

TEST(NoDisplay, EveryProgramWithWindowsSaysSoInOneLineAndFails) {
  for (const auto& p : kPrograms) {
    SCOPED_TRACE(p.name);
    kq::testkit::TempHostRoot root;
    auto r = kq::testkit::RunProgram(p.path, {}, Environment(root, {}));
    ExpectNoDisplayLine(r, p.name, "neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Nothing was shown headless in its place: no message box was recorded.
    EXPECT_EQ(kq::testkit::RecordedMessageBoxes(root.path()), "");
  }
}

// A desktop that is named but cannot be reached is as good as none: the line names it.
TEST(NoDisplay, ADisplayThatCannotBeReachedIsNamedInTheLine) {
  struct Case {
    std::vector<std::string> desktop;
    const char* why;
  } cases[] = {
      {{"DISPLAY=:4917"}, "cannot connect to DISPLAY=:4917"},
      {{"WAYLAND_DISPLAY=kq-absent-wayland-0"}, "cannot connect to WAYLAND_DISPLAY=kq-absent-wayland-0"},
      {{"DISPLAY="}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktop.front());
    kq::testkit::TempHostRoot root;
    auto r = kq::testkit::RunProgram(KQ_CAREDESK_PROGRAM, {"-demo"}, Environment(root, c.desktop));
    ExpectNoDisplayLine(r, "caredesk", c.why);
  }
}

}  // namespace
}  // namespace desktop_test
