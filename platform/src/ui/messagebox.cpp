// Message boxes: recorded, published for other processes, and answered.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "desktop/message_box.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"
#include "platform/uidisplay.h"
#include "wide_text.h"

namespace {

std::mutex g_mutex;

kq::ui::MessageBoxAnswerer g_answerer;        // guarded by g_mutex
std::vector<kq::ui::MessageBoxCall> g_boxes;  // guarded by g_mutex

using kq::host::detail::FromAnsi;
using kq::host::detail::Wide;

// Appends the box to the root's log, one JSON object per line, under a file lock.
void Publish(const kq::ui::MessageBoxCall& box, int answer) {
  auto dir = kq::host::Root() / "ui";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int fd = ::open((dir / "messageboxes.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  nlohmann::json line = {{"pid", ::getpid()},
                         {"text", kq::host::WideToUtf8(box.text)},
                         {"caption", kq::host::WideToUtf8(box.caption)},
                         {"type", box.type},
                         {"answer", answer}};
  std::string s = line.dump() + "\n";
  ssize_t ignored = ::write(fd, s.data(), s.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

namespace kq::ui {

int DefaultButton(UINT type) {
  static constexpr int kButtons[6][3] = {{IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDOK}, {IDABORT, IDRETRY, IDIGNORE},
                                         {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDYES},   {IDRETRY, IDCANCEL, IDRETRY}};
  UINT set = type & 0xF;
  UINT def = (type >> 8) & 0xF;
  if (set > 5) set = 0;
  if (def > 2) def = 0;
  return kButtons[set][def];
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard lock(g_mutex);
  g_answerer = std::move(answerer);
}

std::vector<MessageBoxCall> MessageBoxLog() {
  std::lock_guard lock(g_mutex);
  return g_boxes;
}

void ClearMessageBoxLog() {
  std::lock_guard lock(g_mutex);
  g_boxes.clear();
}

}  // namespace kq::ui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  kq::ui::MessageBoxCall box{owner, Wide(text), caption ? Wide(caption) : std::u16string(u"Error"), type};
  kq::ui::MessageBoxAnswerer answerer;
  {
    std::lock_guard lock(g_mutex);
    g_boxes.push_back(box);
    answerer = g_answerer;
  }
  if (answerer) {
    int answer = answerer(box);
    Publish(box, answer);
    return answer;
  }
  if (!kq::ui::Headless()) {
    // On the desktop the user answers (0: the box could not be shown).
    int answer = kq::ui::detail::DesktopMessageBox(owner, box.text, box.caption, type);
    Publish(box, answer);
    return answer;
  }
  int answer = kq::ui::DefaultButton(type);
  Publish(box, answer);
  // A test of another process can hold its boxes open: while <root>/ui/messagebox-hold exists,
  // a box stays up until the event "Global\KqMessageBoxRelease" is set.
  std::error_code ec;
  if (std::filesystem::exists(kq::host::Root() / "ui" / "messagebox-hold", ec)) {
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, u"Global\\KqMessageBoxRelease");
    if (release) {
      WaitForSingleObject(release, INFINITE);
      CloseHandle(release);
    }
  }
  return answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::u16string t = FromAnsi(text);
  std::u16string c = FromAnsi(caption);
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

BOOL MessageBeep(UINT) { return TRUE; }
