/*
 * Keeps windows as plain records in a map keyed by handle number, and answers message boxes
 * without drawing anything. CreateWindowExW adds a record, DestroyWindow removes it with its
 * descendants, and the text and relation calls look records up, setting
 * ERROR_INVALID_WINDOW_HANDLE when that fails. MessageBoxW logs the box in memory, takes an answer
 * from the installed answerer or from the default button, and appends both to a file that other
 * processes can read. One mutex guards all the shared state. It isn't recursive, so code holding
 * it must not call another function here that locks it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "../host/wide_text.h"
#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/ui.h"

namespace {

struct Window {
  std::u16string className;
  std::u16string text;
  DWORD style = 0;
  HWND parent = nullptr;
  int id = 0;
};

std::mutex g_mutex;
// Ordered by handle and so by creation, which makes GetDlgItem return the oldest match.
std::map<std::uintptr_t, Window> g_windows;  // guarded by g_mutex
// Only ever counts up, so the handle of a destroyed window fails the lookup rather than naming a
// newer window.
std::uintptr_t g_nextWindow = 0x10010;       // guarded by g_mutex; handles step by 4

kq::ui::MessageBoxAnswerer g_answerer;         // guarded by g_mutex
std::vector<kq::ui::MessageBoxCall> g_boxes;  // guarded by g_mutex

using kq::host::detail::Wide;
using kq::host::detail::FromAnsi;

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
  // dump() escapes line breaks inside strings, so a text of several lines still takes one line of
  // the log.
  std::string s = line.dump() + "\n";
  ssize_t ignored = ::write(fd, s.data(), s.size());
  (void)ignored;
  ::close(fd);
}

}  // namespace

namespace kq::ui {

// Bits 0 to 3 of type select the button set and bits 8 to 11 the default button. MB_YESNO |
// MB_DEFBUTTON2 is 0x104: set 4, button 1, so IDNO. Rows with fewer than three buttons are filled
// up with their first one, and values out of range fall back to the OK set or the first button.
int DefaultButton(UINT type) {
  static constexpr int kButtons[6][3] = {{IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDOK},
                                         {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                         {IDYES, IDNO, IDYES},         {IDRETRY, IDCANCEL, IDRETRY}};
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
    // Copied so that it can be called without the lock. An answerer may then read the log, create
    // windows or replace itself without a deadlock.
    answerer = g_answerer;
  }
  if (answerer) {
    int answer = answerer(box);
    Publish(box, answer);
    return answer;
  }
  int answer = kq::ui::DefaultButton(type);
  // Written before any waiting below, so another process can see the box in the log while it is
  // still held open.
  Publish(box, answer);
  // A test of another process can hold its boxes open: while <root>/ui/messagebox-hold exists,
  // a box stays up until the event "Global\KqMessageBoxRelease" is set.
  std::error_code ec;
  if (std::filesystem::exists(kq::host::Root() / "ui" / "messagebox-hold", ec)) {
    // The event is manual-reset: once set, it lets every waiting box through and stays set.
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
  // A null caption is passed on as null, so that MessageBoxW puts in its own default.
  return MessageBoxW(owner, t.c_str(), caption ? c.c_str() : nullptr, type);
}

HWND CreateWindowExW(DWORD, LPCWSTR className, LPCWSTR windowName, DWORD style, int, int, int, int, HWND parent,
                     HMENU menu, HINSTANCE, LPVOID) {
  std::lock_guard lock(g_mutex);
  if (parent && !g_windows.count(reinterpret_cast<std::uintptr_t>(parent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Window w;
  // A class given as an atom is a number, not a string pointer, so it mustn't be read and the name
  // stays empty.
  w.className = className && !IS_INTRESOURCE(className) ? Wide(className) : std::u16string();
  w.text = Wide(windowName);
  w.style = style;
  w.parent = parent;
  // The menu argument doubles as the control id that GetDlgItem searches for.
  w.id = static_cast<int>(reinterpret_cast<std::uintptr_t>(menu));
  std::uintptr_t h = g_nextWindow;
  g_nextWindow += 4;
  g_windows.emplace(h, std::move(w));
  return reinterpret_cast<HWND>(h);
}

BOOL DestroyWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  auto key = reinterpret_cast<std::uintptr_t>(window);
  if (!g_windows.erase(key)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Children go with their parent.
  bool again = true;
  // A grandchild becomes an orphan only when its parent has gone, so passes repeat until one finds
  // nothing. Each erase invalidates the iterator, hence the restart.
  while (again) {
    again = false;
    for (auto it = g_windows.begin(); it != g_windows.end(); ++it) {
      if (it->second.parent && !g_windows.count(reinterpret_cast<std::uintptr_t>(it->second.parent))) {
        g_windows.erase(it);
        again = true;
        break;
      }
    }
  }
  return TRUE;
}

BOOL IsWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  return g_windows.count(reinterpret_cast<std::uintptr_t>(window)) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  std::lock_guard lock(g_mutex);
  auto it = g_windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == g_windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  it->second.text = Wide(text);
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR text, int size) {
  std::lock_guard lock(g_mutex);
  auto it = g_windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == g_windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!text || size <= 0) return 0;
  const auto& t = it->second.text;
  // One place is kept for the terminator: "Hello" with size 4 gives "Hel" and returns 3.
  int n = static_cast<int>(t.size()) < size ? static_cast<int>(t.size()) : size - 1;
  std::memcpy(text, t.data(), static_cast<std::size_t>(n) * sizeof(WCHAR));
  text[n] = 0;
  return n;
}

int GetWindowTextLengthW(HWND window) {
  std::lock_guard lock(g_mutex);
  auto it = g_windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == g_windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(it->second.text.size());
}

HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard lock(g_mutex);
  // The test for a non-null parent keeps top-level windows, whose parent is null, from matching.
  for (const auto& [h, w] : g_windows)
    if (w.parent == parent && parent && w.id == id) return reinterpret_cast<HWND>(h);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

HWND GetParent(HWND window) {
  std::lock_guard lock(g_mutex);
  auto it = g_windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == g_windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Null here means a window without a parent, and the last error is left alone.
  return it->second.parent;
}
