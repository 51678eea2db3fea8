// The offer to save a print file: the viewer's answer, the names proposed and forced, the
// folders, and the temporary print file's end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "hosthelpers/messenger.h"
#include "notifier.h"
#include "save_text.h"
#include "testkit/hostroot.h"

namespace {

using notifier::testing::SaveText;

// In this table save goes with a low byte of 1, and the extended form with anything nonzero above
// that byte. So 0x101 saves as ".qdv6e", 0x200 is extended but saves nothing, and -1, with the low
// byte 0xFF, does not save either.
TEST(SaveChoice, TheViewersEndCodeChoosesSaveAndExtension) {
  const struct {
    std::int64_t result;
    bool save;
    const char* extension;
    int filter;
  } cases[] = {{0x201, true, ".qdv6e", 1}, {1, true, ".qdv6", 2},      {513, true, ".qdv6e", 1},
               {-1, false, ".qdv6e", 1},   {2, false, ".qdv6", 2},     {0, false, ".qdv6", 2},
               {0x101, true, ".qdv6e", 1}, {0x200, false, ".qdv6e", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    const auto choice = notifier::ChoiceOfViewerResult(c.result);
    EXPECT_EQ(choice.save, c.save);
    EXPECT_STREQ(choice.extension(), c.extension);
    EXPECT_EQ(choice.filterIndex(), c.filter);
  }
}

// Only the last dot of the file-name part starts an extension: "logo.final.png" keeps
// "logo.final", and the dot in "my.docs" does not count. Long names are cut before the extension
// is added, so both forms end at 256 characters: 251 + 5 and 250 + 6.
TEST(SaveChoice, TheProposedNameIsTheDocumentsFileNamePart) {
  const notifier::SaveChoice plain{true, false}, extended{true, true};
  const struct {
    std::string document;
    notifier::SaveChoice choice;
    std::string proposed;
  } cases[] = {
      {"C:\\docs\\job1.bmp", plain, "job1.qdv6"},
      {"C:\\docs\\job1.bmp", extended, "job1.qdv6e"},
      {"Untitled - Notepad", plain, "Untitled - Notepad.qdv6"},
      {"D:/art/logo.final.png", plain, "logo.final.qdv6"},
      {"C:\\my.docs\\job", plain, "job.qdv6"},
      {"", plain, ".qdv6"},
      {"C:\\docs\\" + std::string(255, 'n') + ".bmp", plain, std::string(251, 'n') + ".qdv6"},
      {"C:\\docs\\" + std::string(255, 'n') + ".bmp", extended, std::string(250, 'n') + ".qdv6e"},
      {std::string(300, 'n'), plain, std::string(251, 'n') + ".qdv6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(notifier::ProposedFileName(c.document, c.choice), c.proposed);
  }
}

// The typed extension is replaced or a missing one added. Long paths are cut so that the result
// has at most 259 characters, 254 + 5 or 253 + 6, which leaves room for the terminator in a
// MAX_PATH buffer.
TEST(SaveChoice, TheSavedNameAlwaysGetsTheChosenExtension) {
  const notifier::SaveChoice plain{true, false}, extended{true, true};
  const struct {
    std::string chosen;
    notifier::SaveChoice choice;
    std::string saved;
  } cases[] = {
      {"C:\\out\\job.bin", plain, "C:\\out\\job.qdv6"},
      {"C:\\out\\job.qdv6", extended, "C:\\out\\job.qdv6e"},
      {"C:\\out\\job", plain, "C:\\out\\job.qdv6"},
      {"\\\\?\\C:\\out\\job.qdv6", plain, "C:\\out\\job.qdv6"},
      // A dot in a folder name is not the file's extension.
      {"C:\\my.docs\\job", plain, "C:\\my.docs\\job.qdv6"},
      {"C:\\" + std::string(300, 'j'), plain, ("C:\\" + std::string(300, 'j')).substr(0, 254) + ".qdv6"},
      {"C:\\" + std::string(300, 'j'), extended, ("C:\\" + std::string(300, 'j')).substr(0, 253) + ".qdv6e"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    const std::string saved = notifier::ForcedSaveName(c.chosen, c.choice);
    EXPECT_EQ(saved, c.saved);
    EXPECT_LE(saved.size(), 259u);
  }
}

// The path comes first and the folder second; a path shorter than the folder, as in the last line,
// is no match.
TEST(SaveChoice, TheWindowsDirectoryIsAPrefixWithoutRegardToCase) {
  EXPECT_TRUE(notifier::StartsWithFolder("C:\\Windows\\System32", "C:\\WINDOWS"));
  EXPECT_TRUE(notifier::StartsWithFolder("c:\\windows", "C:\\Windows"));
  EXPECT_FALSE(notifier::StartsWithFolder("C:\\Users\\user\\Documents", "C:\\Windows"));
  EXPECT_FALSE(notifier::StartsWithFolder("C:\\", "C:\\Windows"));
}

// Gives the test viewer's record of its calls, or an empty string when it was not called.
std::string ViewerCalls(const kq::testkit::TempHostRoot& root) {
  std::ifstream in(root.path() / "viewer-standin/calls.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through codes that save and codes that do not; the print file must be gone after each, and
// the flow returns 0 every time.
TEST(SavePrintFile, TheViewerSeesThePrintFileAndTheFileIsDeletedAfterwards) {
  kq::testkit::TempHostRoot root;
  for (const char* result : {"-1", "2", "1", "513"}) {
    SCOPED_TRACE(result);
    // Removes the calls of the previous pass, so that the comparison below sees this pass's first
    // call.
    std::filesystem::remove_all(root.path() / "viewer-standin");
    root.WriteFile("viewer-standin/result", result);
    root.WriteFile("Temp/KQP1A.TMP", std::string(2432, '\0'));
    const std::string text = SaveText("C:\\Temp\\KQP1A.TMP", "C:\\docs\\job1.bmp");
    EXPECT_EQ(notifier::SavePrintFileWith(text.data(), "viewer_standin.dll"), 0);
    // Compares just the start of the record, up to the tab after the print file's path; what
    // follows is left open.
    EXPECT_EQ(ViewerCalls(root).substr(0, std::string("1\t1\tC:\\Temp\\KQP1A.TMP\t").size()),
              "1\t1\tC:\\Temp\\KQP1A.TMP\t");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "Temp/KQP1A.TMP"));
  }
}

// This library stands for a viewer that is there but cannot be called, unlike the missing one of
// the dialog tests. The flow must still return 0 and remove the print file.
TEST(SavePrintFile, AViewerWithoutItsEntrySavesNothingAndStillDeletes) {
  kq::testkit::TempHostRoot root;
  root.WriteFile("Temp/KQP1B.TMP", std::string(2432, '\0'));
  const std::string text = SaveText("C:\\Temp\\KQP1B.TMP", "job");
  EXPECT_EQ(notifier::SavePrintFileWith(text.data(), "viewer_noentry.dll"), 0);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Temp/KQP1B.TMP"));
}

}  // namespace
