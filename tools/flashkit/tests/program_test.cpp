// The program itself: a copy of the executable in the test's host root, started as a second
// process while a first copy holds the single-instance mutex.
#include <gtest/gtest.h>

#include <string>

#include "firmup_app.h"
#include "platform/kernel.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"

namespace flashkit_test {
namespace {

TEST(FlashkitProgram, ASecondCopyWarnsAndEndsWhileTheFirstRuns) {
  kq::testkit::TempHostRoot root;
  HANDLE first = CreateMutexW(nullptr, TRUE, flashkit::kInstanceMutexName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(kq::testkit::RunProgramCopy(root.path(), KQ_FLASHKIT_PROGRAM, "FlashKit_Demo.exe", {"-demo"}), 0);
  // The first copy's mutex is still there.
  HANDLE again = CreateMutexW(nullptr, FALSE, flashkit::kInstanceMutexName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  CloseHandle(first);
  const std::string lines = kq::testkit::RecordedMessageBoxes(root.path());
  EXPECT_NE(lines.find("KQV-6 Polytint PLVM Firmware Update has already started."), std::string::npos) << lines;
}

}  // namespace
}  // namespace flashkit_test
