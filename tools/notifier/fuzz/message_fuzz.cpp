// Fuzz target of the messenger's message file as the notifier reads it: each input is the file in
// the Windows directory of a private host root. The notifier reads it, tells a type-1 record (one
// text) from a type-2 record (the six strings of the offer to save a print file) and anything
// else (a data error), and takes a type 2's strings as the save flow does: the print file's path
// for the viewer, the document's name for the proposed file name, the names the dialog could
// give back. Every text stays inside the record's text field, and every name inside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosthelpers/messenger.h"
#include "notifier.h"
#include "platform/host.h"
#include "testkit/fuzz.h"
#include "viewer/jobpeeklib.h"

namespace msg = hosthelpers::messenger;
using namespace std::string_literals;

namespace {

void TakeSaveStrings(const msg::MessageRecord& record) {
  const auto strings = msg::SaveStringsOf(record);
  std::size_t total = 0;
  for (const std::string& s : strings) {
    if (s.find('\0') != std::string::npos) std::abort();
    total += s.size();
  }
  if (total > msg::kTextBytes) std::abort();
  // The print file's path as the viewer gets it.
  ViewerArgs args{};
  MultiByteToWideChar(CP_ACP, 0, strings[0].c_str(), -1, reinterpret_cast<LPWSTR>(args.path), JOBPEEK_PATH_UNITS);
  args.path[JOBPEEK_PATH_UNITS - 1] = 0;
  for (const bool extended : {false, true}) {
    notifier::SaveChoice choice;
    choice.save = true;
    choice.extended = extended;
    const std::size_t extension = std::strlen(choice.extension());
    // At most 250 or 251 characters of the document's name, then the extension.
    if (notifier::ProposedFileName(strings[1], choice).size() > (extended ? 250 : 251) + extension) std::abort();
    for (const std::string& chosen : strings)
      if (notifier::ForcedSaveName(chosen, choice).size() > (extended ? 253 : 254) + extension) std::abort();
  }
  (void)notifier::StartsWithFolder(strings[0], "C:\\Windows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    const std::filesystem::path windows = kq::fuzz::PrivateRoot("message") / "Windows";
    std::filesystem::create_directories(windows);
    return windows / "kqdata.kqd";
  }();
  if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  msg::MessageRecord record;
  if (notifier::ReadMessageFile(record) != 0) std::abort();  // the file is there
  if (record.type == msg::kTypeShowText) {
    const std::string text = msg::TextOf(record);
    if (text.size() > msg::kTextBytes || text.find('\0') != std::string::npos) std::abort();
  } else if (record.type == msg::kTypeSavePrintFile) {
    TakeSaveStrings(record);
  }
  return 0;
}

namespace kq::fuzz {

std::vector<std::string> Seeds() {
  auto record = [](std::int32_t type, const std::string& text) {
    const auto bytes = msg::EncodeRecord(type, text);
    return std::string(bytes.begin(), bytes.end());
  };
  // The six strings, each with its terminator.
  const std::string save = "C:\\Windows\\Temp\\KQP1A.TMP\0C:\\docs\\job1.bmp\0"s +
                           "The viewer is missing.\0Cannot save the file.\0"s +
                           "Cannot delete the print file.\0The dialog failed.\0"s;
  std::vector<std::string> seeds = {
      record(msg::kTypeShowText, "The printer is out of white ink."),
      record(msg::kTypeSavePrintFile, save),
      // A type 2 whose strings fill the field without a last terminator, a short file, and a
      // record of neither kind.
      record(msg::kTypeSavePrintFile, std::string(300, 'a') + '\0' + std::string(1800, 'b')),
      std::string("\x02\0\0\0C:\\x", 8),
      record(7, "?"),
  };
  std::string full = record(msg::kTypeShowText, "");
  std::memset(full.data() + 4, 'x', msg::kTextBytes);
  seeds.push_back(full);
  return seeds;
}

}  // namespace kq::fuzz
