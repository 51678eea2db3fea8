// The program itself: a copy of the executable under a name of its own in the test's host
// root, started as a second process while a first copy holds the single-instance mutex.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "testkit/hostroot.h"
#include "testkit/program.h"

namespace caredesk_test {
namespace {

// Starts a copy of the program named `name` in a fresh host root while this process holds the
// single-instance mutex, so the copy warns and ends; the message boxes the machine recorded.
std::string RunSecondCopy(const char* name) {
  kq::testkit::TempHostRoot root;
  HANDLE first = CreateMutexW(nullptr, TRUE, u"CAREDESK");
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(kq::testkit::RunProgramCopy(root.path(), KQ_CAREDESK_PROGRAM, name), 0);
  if (first) CloseHandle(first);
  return kq::testkit::RecordedMessageBoxes(root.path());
}

TEST(CaredeskProgram, ADemoCopyStartedTwiceWarnsAndEnds) {
  const std::string lines = RunSecondCopy("CareDesk_Demo.exe");
  EXPECT_NE(lines.find("KQV-6 Polytint PLVM Maintenance has already started."), std::string::npos) << lines;
}

// The language token of the file name (lower-cased first) picks the table of the warning.
TEST(CaredeskProgram, TheFileNameTokenChoosesTheLanguageOfItsTexts) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"caredesk_ger.exe", "KQV-6 Polytint PLVM Maintenance wurde bereits gestartet."},
      {"CareDesk_GER_Demo.exe", "KQV-6 Polytint PLVM Maintenance wurde bereits gestartet."},
      {"CareDesk_FRE.exe", "KQV-6 Polytint PLVM Maintenance est déjà démarré."},
      {"caredesk_ita.exe", "KQV-6 Polytint PLVM Maintenance è già stato avviato."},
      {"caredesk_spa.exe", "KQV-6 Polytint PLVM Maintenance ya se ha iniciado."},
      {"caredesk_tur.exe", "KQV-6 Polytint PLVM Maintenance zaten başlatıldı."},
      {"caredesk_eng_ger.exe", "KQV-6 Polytint PLVM Maintenance has already started."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string lines = RunSecondCopy(c.name);
    EXPECT_NE(lines.find(std::string("\"text\":\"") + c.text + "\""), std::string::npos) << lines;
  }
}

}  // namespace
}  // namespace caredesk_test
