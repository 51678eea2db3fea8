// The second process of the platform's two-process tests. Reads one command per line on stdin
// and answers one line on stdout:
//   mutex <name> [owned]           -> "ok <last error>"     (CreateMutexW)
//   open-mutex <name>              -> "ok" | "fail <error>"
//   event <name> manual|auto set|unset -> "ok <last error>"
//   set <name> | reset <name>      -> "ok" | "fail <error>"
//   wait <name> <ms>               -> "wait <result>"
//   block <name>                   -> (registers this thread, waits for ever) "woke <result>"
//   close <name>                   -> "ok"
//   regset <key> <value> <number>  -> "ok <status>"         (HKLM, 32-bit view, REG_DWORD)
//   regget <key> <value>           -> "value <number>" | "status <status>"
//   file <windows path> read|write -> "ok" | "fail <error>"  (no sharing; close <path> closes)
//   msgbox <text>                  -> (registers this thread, shows an OK box) "answer <id>"
//   pid                            -> "pid <id>"
// Names are UTF-8 without blanks; the host root comes from KQ_HOST_ROOT.
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/ui.h"

int main() {
  std::map<std::string, HANDLE> handles;
  std::string line;
  auto reply = [](const std::string& s) { std::cout << s << std::endl; };
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd, name;
    in >> cmd >> name;
    std::u16string wname = kq::host::Utf8ToWide(name);
    if (cmd == "mutex") {
      std::string owned;
      in >> owned;
      HANDLE h = CreateMutexW(nullptr, owned == "owned", wname.c_str());
      DWORD e = GetLastError();
      if (h) handles[name] = h;
      reply(h ? "ok " + std::to_string(e) : "fail " + std::to_string(e));
    } else if (cmd == "open-mutex") {
      HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, wname.c_str());
      if (h) handles[name] = h;
      reply(h ? "ok" : "fail " + std::to_string(GetLastError()));
    } else if (cmd == "event") {
      std::string reset, state;
      in >> reset >> state;
      HANDLE h = CreateEventW(nullptr, reset == "manual", state == "set", wname.c_str());
      DWORD e = GetLastError();
      if (h) handles[name] = h;
      reply(h ? "ok " + std::to_string(e) : "fail " + std::to_string(e));
    } else if (cmd == "set" || cmd == "reset") {
      BOOL ok = cmd == "set" ? SetEvent(handles[name]) : ResetEvent(handles[name]);
      reply(ok ? "ok" : "fail " + std::to_string(GetLastError()));
    } else if (cmd == "wait") {
      DWORD ms = 0;
      in >> ms;
      reply("wait " + std::to_string(WaitForSingleObject(handles[name], ms)));
    } else if (cmd == "block") {
      kq::kernel::RegisterThread();
      reply("blocking");
      DWORD r = WaitForSingleObject(handles[name], INFINITE);
      kq::kernel::UnregisterThread();
      reply("woke " + std::to_string(r));
    } else if (cmd == "close") {
      CloseHandle(handles[name]);
      handles.erase(name);
      reply("ok");
    } else if (cmd == "regset") {
      std::string value;
      DWORD number = 0;
      in >> value >> number;
      HKEY k = nullptr;
      std::u16string wvalue = kq::host::Utf8ToWide(value);
      LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wname.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                   nullptr, &k, nullptr);
      if (rc == ERROR_SUCCESS) {
        rc = RegSetValueExW(k, wvalue.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
        RegCloseKey(k);
      }
      reply("ok " + std::to_string(rc));
    } else if (cmd == "regget") {
      std::string value;
      in >> value;
      std::u16string wvalue = kq::host::Utf8ToWide(value);
      HKEY k = nullptr;
      LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wname.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k);
      DWORD number = 0, size = 4;
      if (rc == ERROR_SUCCESS) {
        rc = RegQueryValueExW(k, wvalue.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
        RegCloseKey(k);
      }
      reply(rc == ERROR_SUCCESS ? "value " + std::to_string(number) : "status " + std::to_string(rc));
    } else if (cmd == "file") {
      std::string mode;
      in >> mode;
      HANDLE h = CreateFileW(wname.c_str(), mode == "write" ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                             mode == "write" ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) handles[name] = h;
      reply(h != INVALID_HANDLE_VALUE ? "ok" : "fail " + std::to_string(GetLastError()));
    } else if (cmd == "msgbox") {
      kq::kernel::RegisterThread();
      int answer = MessageBoxA(nullptr, name.c_str(), "KQ Printer Driver", MB_SYSTEMMODAL | MB_ICONERROR);
      kq::kernel::UnregisterThread();
      reply("answer " + std::to_string(answer));
    } else if (cmd == "pid") {
      reply("pid " + std::to_string(GetCurrentProcessId()));
    } else {
      reply("unknown");
    }
  }
  return 0;
}
