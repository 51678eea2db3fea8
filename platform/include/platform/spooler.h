// The print spooler: queues, ports and their monitors, printer data, access rights and RAW jobs.
//
// The spooler's state lives in the host root (spooler/spooler.json with its journal, the bytes of
// each job in spooler/jobs/) and every call reads it, and writes its changes, at once under a
// file lock, so that a second process sees the same queues and jobs. A write of a job's bytes
// goes to its spool file only (the job's size is that file's size); its record changes at the
// document's and the pages' boundaries. A state file that cannot be read (cut short, empty, not
// JSON, of the wrong shape) fails every call that reads it with ERROR_INVALID_DATA and is never
// written over; a missing one is an empty spooler. The calls keep the spooler's shapes: BOOL
// results with the reason in the thread's last error, the two-call buffer protocol (a call with
// too small a buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the size it needs), and
// records whose strings are packed behind them in the caller's buffer.
//
// A queue belongs to a port, and a job sent to a queue is handed to the port's monitor when the
// document ends: a file-output port writes a file, a standard TCP/IP port sends the bytes to the
// printer's address (its RAW port number), a USB port keeps them in the root for its device.
// The files a port writes never replace an existing file: a name that is taken ("job-1.prn")
// gives way to the next free one ("job-1 (2).prn", "job-1 (3).prn", ...).
// A port of an installed port monitor (AddMonitorW) belongs to that monitor's module, a library
// of the system directory that exports InitializePrintMonitor2 (below): the spooler loads it in
// the process whose job ended and hands it the job's bytes, and the module says where they went.
//
// Access: any user may open a queue for printing (no defaults, or PRINTER_ACCESS_USE); an open
// that asks for more (PRINTER_ACCESS_ADMINISTER, PRINTER_ALL_ACCESS) succeeds only for the users
// the queue grants full access to, and fails with ERROR_ACCESS_DENIED for everyone else. The
// process runs as CurrentUser() below.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win.h"

struct DEVMODEW;  // the driver's settings record; defined with the driver host

using ACCESS_MASK = DWORD;

// Spooler error codes beside those of win.h.
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_UNKNOWN_PORT = 1796;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_PRINTER_ALREADY_EXISTS = 1802;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_PRINTER_NOT_FOUND = 3012;
constexpr DWORD ERROR_UNKNOWN_PRINTPROCESSOR = 1798;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
constexpr DWORD ERROR_UNKNOWN_PRINT_MONITOR = 3000;
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_PRINT_MONITOR_ALREADY_EXISTS = 3006;
constexpr DWORD ERROR_PRINT_MONITOR_IN_USE = 3008;

// Access rights.
constexpr ACCESS_MASK STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr ACCESS_MASK SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
constexpr ACCESS_MASK PRINTER_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;

// EnumPrintersW flags.
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;

// Printer attributes.
constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;

// Job status bits.
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PAPEROUT = 0x00000040;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_BLOCKED_DEVQ = 0x00000200;
constexpr DWORD JOB_STATUS_USER_INTERVENTION = 0x00000400;
constexpr DWORD JOB_STATUS_RESTART = 0x00000800;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;

// Port types (PORT_INFO_2W.fPortType).
constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD PORT_TYPE_READ = 0x0002;

struct PRINTER_DEFAULTSW {
  WCHAR* pDatatype;
  DEVMODEW* pDevMode;
  ACCESS_MASK DesiredAccess;
};

struct PRINTER_INFO_1W {
  DWORD Flags;
  WCHAR* pDescription;
  WCHAR* pName;
  WCHAR* pComment;
};

struct PRINTER_INFO_2W {
  WCHAR* pServerName;
  WCHAR* pPrinterName;
  WCHAR* pShareName;
  WCHAR* pPortName;
  WCHAR* pDriverName;
  WCHAR* pComment;
  WCHAR* pLocation;
  DEVMODEW* pDevMode;
  WCHAR* pSepFile;
  WCHAR* pPrintProcessor;
  WCHAR* pDatatype;
  WCHAR* pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
static_assert(sizeof(PRINTER_INFO_2W) == 136);

struct PRINTER_INFO_4W {
  WCHAR* pPrinterName;
  WCHAR* pServerName;
  DWORD Attributes;
};

struct PRINTER_INFO_5W {
  WCHAR* pPrinterName;
  WCHAR* pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_1W {
  WCHAR* pName;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  WCHAR* pName;
  WCHAR* pEnvironment;
  WCHAR* pDriverPath;
  WCHAR* pDataFile;
  WCHAR* pConfigFile;
};

struct MONITOR_INFO_1W {
  WCHAR* pName;
};

struct MONITOR_INFO_2W {
  WCHAR* pName;
  WCHAR* pEnvironment;
  WCHAR* pDLLName;
};

// The processor environment of this machine, the only one whose drivers and monitors it keeps.
inline constexpr char16_t kEnvironmentX64[] = u"Windows x64";

struct PORT_INFO_1W {
  WCHAR* pName;
};

struct PORT_INFO_2W {
  WCHAR* pPortName;
  WCHAR* pMonitorName;
  WCHAR* pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

struct DOC_INFO_1W {
  WCHAR* pDocName;
  WCHAR* pOutputFile;
  WCHAR* pDatatype;
};

// Standard TCP/IP port configuration, as the port monitor's "GetConfigInfo" transceive call
// returns it.
struct CONFIG_INFO_DATA_1 {
  BYTE Reserved[128];
  DWORD dwVersion;
};
static_assert(sizeof(CONFIG_INFO_DATA_1) == 132);

constexpr DWORD PROTOCOL_RAWTCP_TYPE = 1;
constexpr DWORD PROTOCOL_LPR_TYPE = 2;

struct PORT_DATA_1 {
  WCHAR sztPortName[64];
  DWORD dwVersion;
  DWORD dwProtocol;
  DWORD cbSize;
  DWORD dwReserved;
  WCHAR sztHostAddress[49];
  WCHAR sztSNMPCommunity[33];
  DWORD dwDoubleSpool;
  WCHAR sztQueue[33];
  WCHAR sztIPAddress[16];
  BYTE Reserved[540];
  DWORD dwPortNumber;
  DWORD dwSNMPEnabled;
  DWORD dwSNMPDevIndex;
};
static_assert(sizeof(PORT_DATA_1) == 964);
static_assert(offsetof(PORT_DATA_1, sztHostAddress) == 144);
static_assert(offsetof(PORT_DATA_1, dwPortNumber) == 952);

// Monitor names as EnumPortsW reports them.
inline constexpr char16_t kMonitorStandardTcpIp[] = u"TCPMON.DLL";
inline constexpr char16_t kMonitorUsb[] = u"Dynamic Print Monitor";
inline constexpr char16_t kMonitorLocal[] = u"Local Port";

// Queues. A name of the form ",XcvPort <port>" or ",XcvMonitor <monitor>" opens the transceive
// channel of that port or monitor; a null name opens the local server.
KQ_PLATFORM_API BOOL OpenPrinterW(const WCHAR* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults);
KQ_PLATFORM_API BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2, 4 and 5 of the local queues (Name must be null), in the order they were added.
KQ_PLATFORM_API BOOL EnumPrintersW(DWORD flags, const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                                   DWORD* returned);
KQ_PLATFORM_API BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
KQ_PLATFORM_API BOOL GetPrinterDriverW(HANDLE printer, const WCHAR* environment, DWORD level, BYTE* buffer, DWORD size,
                                       DWORD* needed);
// Levels 1 and 2 of the ports of the local machine (name must be null).
KQ_PLATFORM_API BOOL EnumPortsW(const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                                DWORD* returned);

// Printer data. Results are error codes (not the last error): ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND for a value that is not there, ERROR_MORE_DATA when the buffer is smaller
// than the value (nothing written, *needed set), ERROR_INVALID_HANDLE. GetPrinterDataW reads the
// key "PrinterDriverData". Setting data needs an administering handle (else ERROR_ACCESS_DENIED).
KQ_PLATFORM_API DWORD GetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD* type, BYTE* data, DWORD size,
                                      DWORD* needed);
KQ_PLATFORM_API DWORD GetPrinterDataExW(HANDLE printer, const WCHAR* keyName, const WCHAR* valueName, DWORD* type,
                                        BYTE* data, DWORD size, DWORD* needed);
KQ_PLATFORM_API DWORD SetPrinterDataW(HANDLE printer, const WCHAR* valueName, DWORD type, const BYTE* data, DWORD size);
KQ_PLATFORM_API DWORD SetPrinterDataExW(HANDLE printer, const WCHAR* keyName, const WCHAR* valueName, DWORD type,
                                        const BYTE* data, DWORD size);

// The transceive call of a port ("GetConfigInfo" and "HostAddress" on standard TCP/IP ports).
// A failing command returns FALSE with its status both in *status and in the last error; too
// small an output buffer fails with ERROR_INSUFFICIENT_BUFFER and the size in *needed.
KQ_PLATFORM_API BOOL XcvDataW(HANDLE xcv, const WCHAR* dataName, const BYTE* input, DWORD inputSize, BYTE* output,
                              DWORD outputSize, DWORD* needed, DWORD* status);

// RAW jobs: StartDocPrinterW (level 1; data type "RAW" or null) returns the job id or 0;
// StartPagePrinter / WritePrinter / EndPagePrinter need a started document
// (ERROR_SPL_NO_STARTDOC otherwise). EndDocPrinter hands the job to the port's monitor. Closing a
// handle with a document still open cancels that job.
KQ_PLATFORM_API DWORD StartDocPrinterW(HANDLE printer, DWORD level, const BYTE* docInfo);
KQ_PLATFORM_API BOOL StartPagePrinter(HANDLE printer);
KQ_PLATFORM_API BOOL WritePrinter(HANDLE printer, const void* data, DWORD size, DWORD* written);
KQ_PLATFORM_API BOOL EndPagePrinter(HANDLE printer);
KQ_PLATFORM_API BOOL EndDocPrinter(HANDLE printer);

// Job lists. A job is listed from StartDocPrinterW until its port has taken it (or it was
// deleted); a USB printer may keep a job in the queue, with a status of its own, for a while.
struct JOB_INFO_1W {
  DWORD JobId;
  WCHAR* pPrinterName;
  WCHAR* pMachineName;
  WCHAR* pUserName;
  WCHAR* pDocument;
  WCHAR* pDatatype;
  WCHAR* pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct JOB_INFO_2W {
  DWORD JobId;
  WCHAR* pPrinterName;
  WCHAR* pMachineName;
  WCHAR* pUserName;
  WCHAR* pDocument;
  WCHAR* pNotifyName;
  WCHAR* pDatatype;
  WCHAR* pPrintProcessor;
  WCHAR* pParameters;
  WCHAR* pDriverName;
  DEVMODEW* pDevMode;
  WCHAR* pStatus;
  void* pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};

constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;

// Levels 1 and 2 of the listed jobs of a queue, from position firstJob, at most count of them.
KQ_PLATFORM_API BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, BYTE* buffer, DWORD size,
                               DWORD* needed, DWORD* returned);
// One listed job; ERROR_INVALID_PARAMETER for a job that is not (or no longer) listed.
KQ_PLATFORM_API BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
// Level 0 commands only: JOB_CONTROL_DELETE and JOB_CONTROL_CANCEL remove the job from the
// list, PAUSE and RESUME set and clear its paused bit.
KQ_PLATFORM_API BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, BYTE* info, DWORD command);

// ---- Installation: printers, drivers and port monitors ----
//
// The driver store of the machine keeps one record per driver name and environment; a driver's
// files lie in the driver folder (the system directory's spool\drivers\x64\3). A port
// monitor is a library in the system directory; while it is installed it serves one
// file-output port of its own name (a job to it becomes a file in spooler/output/). The
// installation calls take no account of the caller's rights.

// A new queue (level 2: printer name, port, driver, print processor "WinPrint", data type "RAW"
// or none; the other members may be zero). The queue keeps the given device mode, or a default
// public one (paper size letter, portrait, one copy) when there is none. Returns a handle with
// PRINTER_ALL_ACCESS, or null: ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PORT,
// ERROR_UNKNOWN_PRINTER_DRIVER (driver not in the store), ERROR_UNKNOWN_PRINTPROCESSOR,
// ERROR_INVALID_DATATYPE, ERROR_INVALID_PRINTER_NAME, ERROR_INVALID_LEVEL.
KQ_PLATFORM_API HANDLE AddPrinterW(const WCHAR* name, DWORD level, const BYTE* printer);
// Changes a queue (level 2, command 0) through a handle opened with PRINTER_ACCESS_ADMINISTER
// (ERROR_ACCESS_DENIED otherwise): its port (ERROR_UNKNOWN_PORT), driver (a changed one must be
// in the store), comment, location, attributes and, when pDevMode is not null, its device mode.
// The printer name and the security descriptor are not changed.
KQ_PLATFORM_API BOOL SetPrinterW(HANDLE printer, DWORD level, const BYTE* info, DWORD command);

// The store's drivers of an environment (null: this machine's), levels 1 and 2; name must be null.
KQ_PLATFORM_API BOOL EnumPrinterDriversW(const WCHAR* name, const WCHAR* environment, DWORD level, BYTE* buffer,
                                         DWORD size, DWORD* needed, DWORD* returned);
// Adds or replaces a driver (level 2). Its three files are file names in the driver folder, or
// full paths of files there; ERROR_FILE_NOT_FOUND when one is missing, ERROR_INVALID_ENVIRONMENT
// for another environment than this machine's.
KQ_PLATFORM_API BOOL AddPrinterDriverW(const WCHAR* name, DWORD level, const BYTE* driverInfo);
// ERROR_UNKNOWN_PRINTER_DRIVER when it is not there, ERROR_PRINTER_DRIVER_IN_USE while a queue
// uses it.
KQ_PLATFORM_API BOOL DeletePrinterDriverW(const WCHAR* name, const WCHAR* environment, const WCHAR* driverName);

// Port monitors (level 2). Adding one needs its library in the system directory
// (ERROR_MOD_NOT_FOUND) and fails with ERROR_PRINT_MONITOR_ALREADY_EXISTS when it is there;
// deleting an unknown one fails with ERROR_UNKNOWN_PRINT_MONITOR, one whose port a queue uses
// with ERROR_PRINT_MONITOR_IN_USE. Both: ERROR_INVALID_ENVIRONMENT for another environment.
KQ_PLATFORM_API BOOL AddMonitorW(const WCHAR* name, DWORD level, const BYTE* monitorInfo);
KQ_PLATFORM_API BOOL DeleteMonitorW(const WCHAR* name, const WCHAR* environment, const WCHAR* monitorName);
// Levels 1 and 2 of the installed monitors; name must be null.
KQ_PLATFORM_API BOOL EnumMonitorsW(const WCHAR* name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                                   DWORD* returned);

// ---- The print UI installer and the driver store ----
//
// PrintUIEntryW is the export of "printui.dll" (reached through LoadLibraryW and
// GetProcAddress; the loader finds it in the platform). Of its commands the stand-in carries
// the driver installation from an INF: /ia /m "<model>" /f "<inf>" [/h "x64"]. The INF (UTF-16
// with its byte-order mark, UTF-8 or ANSI text) names the model in a models section
// ("<model>" = <install section>), whose install section lists CopyFiles sections (a file name
// per line, taken from the INF's folder into the driver folder) and the DriverFile, DataFile and
// ConfigFile of the driver; %name% texts come from its [Strings] section. The driver goes into
// the store (AddPrinterDriverW) and the INF into the Windows directory's inf folder as the next
// free oem<n>.inf (an identical one already there is kept). A relative INF path is taken from
// the current directory. Returns 0, or the error (also the last error): ERROR_INVALID_PARAMETER
// for another command or missing switches, ERROR_FILE_NOT_FOUND for a missing INF or file,
// ERROR_UNKNOWN_PRINTER_DRIVER when the INF does not name the model, ERROR_INVALID_ENVIRONMENT.
extern "C" KQ_PLATFORM_API DWORD PrintUIEntryW(void* window, void* instance, LPCWSTR commandLine, UINT show);

// Removes a driver package of the store: infPath must name an oem*.inf file of the Windows
// directory's inf folder, which is deleted (ERROR_FILE_NOT_FOUND when it is not there,
// ERROR_INVALID_PARAMETER for any other path). Drivers already added to the spooler stay.
// *needReboot (optional) becomes FALSE.
KQ_PLATFORM_API BOOL DiUninstallDriverW(void* parent, LPCWSTR infPath, DWORD flags, BOOL* needReboot);

// ---- Port monitor modules ----
// A port monitor module exports
//   extern "C" MONITOR2* InitializePrintMonitor2(MONITORINIT* init, HANDLE* monitor);
// which returns its table of calls (static, owned by the module) and its own monitor handle, or
// null with the last error set. For every job that ends on one of the monitor's ports the
// spooler loads the module, calls OpenPort with the port's name, StartDocPort with the queue,
// the job's id and its DOC_INFO_1W (level 1), WritePort until every byte is taken, EndDocPort
// and ClosePort, then Shutdown, and lets the module go. All calls come on the thread that ended
// the document. A call that fails returns FALSE with the reason in the last error; a failed
// StartDocPort, WritePort or EndDocPort fails the job's delivery with that error.
struct MONITORINIT {
  DWORD cbSize;
  LPCWSTR pszServerName;  // null: the local machine
  LPCWSTR pszEnvironment;
};

struct MONITOR2 {
  DWORD cbSize;
  BOOL (*pfnOpenPort)(HANDLE monitor, LPWSTR portName, HANDLE* port);
  BOOL (*pfnStartDocPort)(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, BYTE* docInfo);
  BOOL (*pfnWritePort)(HANDLE port, BYTE* buffer, DWORD size, DWORD* written);
  BOOL (*pfnEndDocPort)(HANDLE port);
  BOOL (*pfnClosePort)(HANDLE port);
  void (*pfnShutdown)(HANDLE monitor);
};

using PFN_InitializePrintMonitor2 = MONITOR2* (*)(MONITORINIT* init, HANDLE* monitor);

// A port monitor's UI library exports
//   extern "C" MONITORUI* InitializePrintMonitorUI();
// the dialogs the print UI shows to add, configure and delete the monitor's ports.
struct MONITORUI {
  DWORD cbSize;
  BOOL (*pfnAddPortUI)(LPCWSTR serverName, void* parent, LPCWSTR monitorName, LPWSTR* portNameOut);
  BOOL (*pfnConfigurePortUI)(LPCWSTR serverName, void* parent, LPCWSTR portName);
  BOOL (*pfnDeletePortUI)(LPCWSTR serverName, void* parent, LPCWSTR portName);
};

namespace kq::spooler {

// Called by a port monitor module from its EndDocPort: what became of the job, for the job's
// record (JobRecord::delivery and deliveryTarget): `kind` names the way it went ("file", or the
// module's own word), `target` where (a host path, or empty). Outside a delivery it does nothing.
KQ_PLATFORM_API void ReportDelivery(std::string_view kind, std::string_view target);

// A port monitor module's end of a document (its EndDocPort, where the module may offer the job
// to a program of the user's desktop, after it has taken all the job's bytes) runs in this
// process between `before` and `after`, on the thread that delivers the job. A process that plays
// the part of such a program for its own jobs steps aside there and comes back after, so that the
// module sees the desktop as it is while the bytes before it need not wait. Empty functions (the
// default): nothing runs around it.
KQ_PLATFORM_API void SetModuleDocumentEnd(std::function<void()> before, std::function<void()> after);

// Called by the driver host after StartDocPrinterW: the handle's document gathers small writes
// into blocks of 1 MiB before they reach its spool file, as a print stream comes in thousands of
// them. They reach it when a block fills, when anything of this process looks at the job (its
// size, its bytes), at the page's and the document's end, before this process forks, and when
// the host calls WriteTakenBytes (at the end of each band). FALSE without a document.
KQ_PLATFORM_API BOOL WriteInBlocks(HANDLE printer);
// The bytes the handle's document has taken, into its spool file, so that every process sees
// them. FALSE with the error of the write (ERROR_DISK_FULL, ERROR_FILE_TOO_LARGE, ...) when the
// file did not take bytes the document had taken, now or before: then every later write, the
// page's end and the document's end fail with it, and closing the handle cancels the job.
KQ_PLATFORM_API BOOL WriteTakenBytes(HANDLE printer);

}  // namespace kq::spooler

// ---- Machine set-up and inspection (for installers, emulators and tests) ----
namespace kq::spooler {

// The user this process runs as: KQ_USER from the environment, else "user".
KQ_PLATFORM_API std::u16string CurrentUser();
KQ_PLATFORM_API void SetCurrentUser(std::u16string_view user);

enum class PortKind { StandardTcpIp, Usb, File, Local };

struct PortSpec {
  std::u16string name = {};
  PortKind kind = PortKind::Local;
  std::u16string hostAddress = {};  // standard TCP/IP: the printer's host name or dotted address
  DWORD portNumber = 9100;          // standard TCP/IP: the RAW port
  std::u16string outputPath = {};   // file output: the Windows path written (empty: one file per job
                                    // in spooler/output/)
  std::u16string monitor = {};      // empty: the kind's own monitor name
};

struct QueueSpec {
  std::u16string name = {};
  std::u16string driver = {};
  std::u16string port = {};
  std::vector<std::u16string> fullAccess = {u"admin"};  // users who may administer the queue
  DWORD attributes = PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL;
  std::u16string comment = {};
  std::u16string location = {};
};

// Adds or replaces a port or queue. A queue's port must exist ("FILE:" and "LPT1:" always do); returns
// false otherwise.
KQ_PLATFORM_API bool AddPort(const PortSpec& port);
KQ_PLATFORM_API bool AddQueue(const QueueSpec& queue);
KQ_PLATFORM_API bool RemoveQueue(std::u16string_view name);
// Sets a printer-data value without an access check (key "PrinterDriverData" by default).
KQ_PLATFORM_API bool SetQueueData(std::u16string_view queue, std::u16string_view value, DWORD type,
                                  const std::vector<BYTE>& data, std::u16string_view key = u"PrinterDriverData");

// Faults for tests, kept with the queue until cleared. `error` is the last error the failing
// call leaves; `after` successful calls of that kind pass first.
enum class Fault { Open, StartDoc, StartPage, Write, EndPage, EndDoc };
KQ_PLATFORM_API void InjectFault(std::u16string_view queue, Fault fault, DWORD error, DWORD after = 0);
// Every WritePrinter on the queue accepts at most `bytes` bytes and reports that many written.
KQ_PLATFORM_API void LimitWrites(std::u16string_view queue, DWORD bytes);
KQ_PLATFORM_API void ClearFaults(std::u16string_view queue);
// EnumPrintersW of the local queues fails with `error` (0 to clear).
KQ_PLATFORM_API void FailEnumeration(DWORD error);

struct JobRecord {
  DWORD id = 0;
  std::u16string queue;
  std::u16string document;
  std::u16string datatype;
  std::u16string user;
  std::u16string outputFile;
  DWORD status = 0;
  DWORD pages = 0;
  ULONGLONG size = 0;
  bool inQueue = false;       // still listed by the queue (false once printed or cancelled)
  std::vector<DWORD> writes;  // sizes of the first 256 WritePrinter calls, in order (another
                              // process's document in progress: up to its last page boundary)
  // What the monitor did: "file", "tcp", "usb", the word a monitor module reported
  // (ReportDelivery), "" (not yet).
  std::string delivery;
  // The file written (host path), "host:port", the USB store, or what a monitor module reported.
  std::string deliveryTarget;
  DWORD deliveryError = 0;  // Win32 or Winsock error of a failed delivery
};

// Every job of the queue (or of all queues for an empty name), oldest first, the ones that left
// the queue included.
KQ_PLATFORM_API std::vector<JobRecord> Jobs(std::u16string_view queue = u"");
// The bytes written to a job.
KQ_PLATFORM_API std::string JobBytes(DWORD jobId);
// Up to `count` of them from `offset` on (fewer at the end; none past it).
KQ_PLATFORM_API std::string JobBytes(DWORD jobId, ULONGLONG offset, DWORD count);

}  // namespace kq::spooler

// ---- Held jobs (for tests and emulators) ----
namespace kq::spooler {

// A job in the queue with the given status that no port will take: it stays listed until it is
// deleted, or for holdMs of platform time when that is not 0. Returns its id (0: no such queue).
KQ_PLATFORM_API DWORD AddHeldJob(std::u16string_view queue, std::u16string_view document, DWORD status,
                                 DWORD holdMs = 0);

}  // namespace kq::spooler
