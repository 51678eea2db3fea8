// pkgsetup, the driver installer: one fixed sequence that removes earlier copies of the driver
// package, moves the family's printers off the file-output port, re-registers the file-output
// port monitor (copying its two libraries into the system directory when they are newer),
// installs the driver through the print UI installer with the INF of the current directory,
// puts the family's printers back on the file-output port and creates the file-output queue.
//
// Everything runs on the main thread except the print UI installer, which runs on one worker
// thread while the main thread waits in steps of 100 ms and pumps its messages.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win.h"

namespace pkgsetup {

inline constexpr char16_t kDriverName[] = u"Veltrin KQV-6 Polytint PLVM";
inline constexpr char16_t kQueueName[] = u"Veltrin KQV-6 Polytint PLVM FileOutput";
inline constexpr char16_t kPortName[] = u"KQV6PLVMFPort";  // also the port monitor's name
inline constexpr char16_t kOldPortName[] = u"KQV6PTFPort";
inline constexpr char16_t kEnvironment[] = u"Windows x64";
inline constexpr char16_t kMonitorLibrary[] = u"KQV6PTFportmon.dll";
inline constexpr char16_t kMonitorUiLibrary[] = u"KQV6PTFportui.dll";
inline constexpr char16_t kSourceFolder[] = u"\\FPort\\";
inline constexpr char16_t kInfName[] = u"KQV-6PT.inf";
inline constexpr char16_t kFamilyPrefix[] = u"Veltrin KQV-";
inline constexpr char16_t kParkingPort[] = u"LPT1:";
constexpr short kQueuePaperSize = 137;

// String ids of the installer's table.
constexpr unsigned kStrBadSystem = 502;
constexpr unsigned kStrInstallFailed = 503;
constexpr unsigned kStrInstallAgain = 504;
constexpr unsigned kStrMissingModules = 505;
constexpr unsigned kStrNotAdministrator = 506;
constexpr unsigned kStrErrorCaption = 512;
constexpr unsigned kStrCopying = 513;

class CCopyingDlg;

struct InstallContext {
  WCHAR uiSourcePath[MAX_PATH] = {};
  WCHAR monitorSourcePath[MAX_PATH] = {};
  std::uint32_t failed = 0;
  CCopyingDlg* copyingDialog = nullptr;
};

// The command line read as a decimal integer; empty, non-numeric or 0 gives 1033.
LANGID ParseLanguageId(const WCHAR* commandLine);

// The whole sequence; sets context.failed when it ends with an error (after the error box).
// Without the rights its manifest asks for it stops before the first step with -13.
void RunInstall(InstallContext& context, LANGID language);

constexpr int kCodeNotAdministrator = -13;
// The execution level the program's own manifest asks for ("requireAdministrator",
// "asInvoker", ...); empty without a manifest or without the level.
std::string ManifestExecutionLevel();
// True when the process has the rights the manifest asks for: administrator rights when it asks
// for them (or for the highest available), any rights otherwise.
bool HasRequestedRights();

// The steps, in the order RunInstall takes them.
int FindPortMonitorFiles(InstallContext& context);  // 0, or -1 without the monitor library
void RemoveOldDriverPackages();
struct FamilyFlags {
  bool familyOnPort = false;  // a printer of the family was on one of the two file-output ports
  bool modelOnPort = false;   // such a printer used this model's driver
};
FamilyFlags FindKQFPrinter();
void FindResetPrinter(const WCHAR* printer, const WCHAR* port);
bool InstallPort(const InstallContext& context);
int InstallDriver();
int InstallDriverInThread();
int InstallDriverByRundll();
int FindKQDriver();  // 1 installed, 0 not, -1 the enumeration failed
bool SetPrinterPort();
bool AddNewKQFPrinter2();

// True when the file is the model's INF: its first line is a semicolon, blanks and the token
// "KQV-6PT.inf" (the file read as Unicode text by its byte-order mark, else as ANSI).
bool IsOwnInf(const WCHAR* path);
// True when the source's file version is greater than the destination's (the four numbers in
// order), and when either version cannot be read.
bool IsSourceNewer(const WCHAR* source, const WCHAR* destination);

// The argument text of the print UI installer.
std::u16string PrintUiArguments();

// The copying window: created once (modeless, disabled so that the user cannot close it) and
// closed again; and the message pump of the main thread's waits.
void ShowCopyingDialog(InstallContext& context, LANGID language);
void CloseCopyingDialog(InstallContext& context);
void PumpMessages();

// The error boxes: the final one for a code below 0, and one for a failed system call.
void ShowInstallError(int rc, LANGID language);
void ShowApiError(const char16_t* tag, DWORD error);

// A string of the installer's table in that language, cut to 255 characters; empty when missing.
std::u16string LoadLangString(unsigned id, LANGID language);

}  // namespace pkgsetup
