// Kernel objects: named mutexes and events shared across processes, threads, waits, handles.
//
// A named object exists exactly while some process holds a handle to it: every process that
// holds one keeps a lock on the object's file below the host root (kernel/global/ for names
// with the "Global\" prefix, machine-wide; kernel/session-<uid>/ for other names, per user), so
// a process that dies, even by SIGKILL, lets go of its objects with it. A mutex whose owner died
// or whose owning thread ended without releasing it is abandoned: the next wait that takes it
// returns WAIT_ABANDONED (and owns it). Unnamed objects live in their process only. Object names
// are case-sensitive; a name used by an object of the other kind fails with
// ERROR_INVALID_HANDLE.
//
// Every wait goes through the platform clock (its time-outs run in the clock's time, so a test
// on the manual clock moves them) and marks its thread as parked while it blocks. Threads
// started by CreateThread are registered with the platform, so that a test can wait until
// every thread of the process is parked (WaitUntilIdle) before it moves the clock or checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/win.h"

struct pollfd;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

constexpr DWORD ERROR_NOT_OWNER = 288;

// Mutexes. CreateMutexW opens the existing object of that name (GetLastError then reports
// ERROR_ALREADY_EXISTS, and initialOwner is ignored) or creates it (last error 0).
KQ_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
KQ_PLATFORM_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// ERROR_FILE_NOT_FOUND when no object of that name exists.
KQ_PLATFORM_API HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
KQ_PLATFORM_API HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// ERROR_NOT_OWNER unless the calling thread owns the mutex.
KQ_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);

// Events, manual or automatic reset.
KQ_PLATFORM_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                    LPCWSTR name);
KQ_PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
KQ_PLATFORM_API HANDLE OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
KQ_PLATFORM_API HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
KQ_PLATFORM_API BOOL SetEvent(HANDLE event);
KQ_PLATFORM_API BOOL ResetEvent(HANDLE event);

// Waits. Time-outs are in milliseconds of the platform clock; INFINITE waits for ever.
// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT, or WAIT_FAILED (last error set) for a
// handle that cannot be waited on.
KQ_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
KQ_PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

KQ_PLATFORM_API BOOL CloseHandle(HANDLE handle);

// Waits on an address of this process: WaitOnAddress blocks while the size bytes (1, 2, 4 or 8)
// at address equal those at compareAddress, until a wake call for that address, the time-out
// (platform clock, INFINITE for none; FALSE with ERROR_TIMEOUT) or a spurious return, so the
// caller looks at the value again. It returns at once when the values already differ. Only the
// size bytes are read. The waiting thread is parked, and counts as busy again as soon as a wake
// call for its address comes (a wake for another address can wake it too: a spurious return).
// Bad arguments: FALSE with ERROR_INVALID_PARAMETER.
KQ_PLATFORM_API BOOL WaitOnAddress(volatile void* address, void* compareAddress, SIZE_T size, DWORD milliseconds);
KQ_PLATFORM_API void WakeByAddressSingle(void* address);
KQ_PLATFORM_API void WakeByAddressAll(void* address);

// Threads. The handle is signalled when the thread ends; its exit code is the routine's result.
KQ_PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                    LPVOID parameter, DWORD flags, DWORD* threadId);
KQ_PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// A thread made with CREATE_SUSPENDED waits before its routine until ResumeThread lets it go.
// ResumeThread returns the suspend count before the call (0: it was running), or (DWORD)-1 with
// ERROR_INVALID_HANDLE for a handle that is no thread of CreateThread.
KQ_PLATFORM_API DWORD ResumeThread(HANDLE thread);
// The processor a thread of CreateThread prefers: a running thread moves there at once, a
// suspended one starts there when ResumeThread lets it go; either stays free to move to any
// processor it may use afterwards. Returns the previous ideal processor (0 when none was set),
// or (DWORD)-1 with ERROR_INVALID_PARAMETER for a processor the thread may not use or a thread
// that has ended (ERROR_INVALID_HANDLE: no thread). MAXIMUM_PROCESSORS only asks.
constexpr DWORD MAXIMUM_PROCESSORS = 64;
KQ_PLATFORM_API DWORD SetThreadIdealProcessor(HANDLE thread, DWORD idealProcessor);
// The processor the calling thread runs on at this moment.
KQ_PLATFORM_API DWORD GetCurrentProcessorNumber();
KQ_PLATFORM_API DWORD GetCurrentThreadId();
// The calling thread's pseudo handle (it needs no closing).
KQ_PLATFORM_API HANDLE GetCurrentThread();

// Impersonation. Threads run with their process's own identity unless a test makes one
// impersonate a client (kq::kernel::ImpersonateClient), as the spooler's threads do for the
// user who prints. OpenThreadToken gives an impersonating thread a handle of its token and
// fails with ERROR_NO_TOKEN otherwise; RevertToSelf ends the calling thread's impersonation;
// SetThreadToken (thread null: the calling thread) puts a token back, or with a null token
// ends it. A thread that impersonates a client has the client's rights: it may not create or
// write files in the Windows directory (ERROR_ACCESS_DENIED).
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
constexpr DWORD TOKEN_QUERY = 0x0008;
KQ_PLATFORM_API BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
KQ_PLATFORM_API BOOL RevertToSelf();
KQ_PLATFORM_API BOOL SetThreadToken(HANDLE* thread, HANDLE token);
KQ_PLATFORM_API DWORD GetCurrentProcessId();

// Private heaps. A heap hands out zero-filled blocks (HEAP_ZERO_MEMORY or not: every block
// starts zeroed) and frees every block still allocated when it is destroyed, so a caller that
// hands a heap to a plug-in for the life of one sheet gets everything back at its end. Blocks
// belong to their heap; HeapFree of a block of another heap fails.
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
KQ_PLATFORM_API HANDLE HeapCreate(DWORD options, SIZE_T initialSize, SIZE_T maximumSize);
KQ_PLATFORM_API BOOL HeapDestroy(HANDLE heap);
KQ_PLATFORM_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
KQ_PLATFORM_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Processes. CreateProcessW starts a program of the package or of the platform, named by the
// command line's first argument (appName must be null) and found as the loader finds "X.exe"
// (the program folders, the system directory, the Windows directory); ERROR_FILE_NOT_FOUND when
// there is none. The child shares this process's host root and starts in its current directory
// (or the one given); its command line is the one given. Both handles of the result are
// signalled when the child ends, and GetExitCodeProcess gives its exit code (STILL_ACTIVE
// before). Handles are never inherited and flags, environment and start-up information are
// not used.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
KQ_PLATFORM_API BOOL CreateProcessW(LPCWSTR appName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                    LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW* startup,
                                    PROCESS_INFORMATION* info);
KQ_PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

namespace kq::kernel {

// An object behind a handle. Areas that hand out kernel handles of their own (files, devices)
// derive from it and add their objects with AddHandle, so that CloseHandle closes them; the
// object is destroyed when its last handle is closed and nobody else holds it.
class Object {
 public:
  virtual ~Object() = default;
};

KQ_PLATFORM_API HANDLE AddHandle(std::shared_ptr<Object> object);
// The object of a handle, or null (ERROR_INVALID_HANDLE) when it is not one.
KQ_PLATFORM_API std::shared_ptr<Object> FindHandle(HANDLE handle);

// Makes the calling thread impersonate a client (empty: stop), as a test plays a spooler
// thread that renders for a user.
KQ_PLATFORM_API void ImpersonateClient(std::u16string_view client);
// The client the calling thread impersonates, or empty.
KQ_PLATFORM_API std::u16string ImpersonatedClient();
// Every impersonation call of the process in order ("OpenThreadToken", "RevertToSelf",
// "SetThreadToken"), each with the client the calling thread impersonates after it, as
// "RevertToSelf -> " or "SetThreadToken -> client"; and the file creations that a client's
// rights refused, as "denied C:\path".
KQ_PLATFORM_API std::vector<std::string> ImpersonationCalls();
KQ_PLATFORM_API void ClearImpersonationCalls();

// Thread registration. Threads of CreateThread are registered for their lifetime; any other
// thread (a test's helper, a peer program's main thread) may register itself.
KQ_PLATFORM_API void RegisterThread();
KQ_PLATFORM_API void UnregisterThread();
KQ_PLATFORM_API std::size_t RegisteredThreadCount();
KQ_PLATFORM_API std::size_t ParkedThreadCount();

// Blocks until every registered thread other than the caller is parked in a wait or a sleep
// (or has ended). The limit is real time, a guard against a broken test, not a time-out the
// test relies on; false when it passed.
KQ_PLATFORM_API bool WaitUntilIdle(std::uint32_t realLimitMs = 60000);

// Another process's idleness: true when the process has registered threads and all of them
// are parked. Processes publish their counts below the host root.
KQ_PLATFORM_API bool ProcessIdle(DWORD processId);
KQ_PLATFORM_API bool WaitUntilProcessIdle(DWORD processId, std::uint32_t realLimitMs = 60000);

// From now on the named objects (mutexes, events) whose names begin with `prefix` are this
// process's own: other processes neither see nor reach them, nor it theirs. For a program that
// plays both sides of a protocol of machine-wide names for itself (a print command that takes
// the messenger's part for its own job), so that it never answers for another process.
KQ_PLATFORM_API void KeepNamesPrivate(std::u16string_view prefix);
// From now on the file at `windowsPath` (a file below the root) is this process's own in the same
// way: its name reaches a copy that only this process sees (none until the process writes it),
// which goes with the process's private objects when the process ends. For the file that a
// protocol of such names shares (the message file beside the messenger's objects).
KQ_PLATFORM_API void KeepFilePrivate(std::u16string_view windowsPath);

// poll(2) for a thread that waits on descriptors (sockets, pipes) outside the kernel's waits:
// while it blocks, the thread counts as parked unless one of the descriptors is ready. A
// clockBound wait is one whose end the caller decides on the platform clock (a time-out): it
// returns early, with 0, whenever the clock moves, and the thread counts as busy after each move
// until it polls again, so a caller that looks at the clock between polls sees every move.
// Returns how many descriptors are ready (0 when the slice passed or the clock moved), or -1
// with errno set.
KQ_PLATFORM_API int PollParked(pollfd* fds, std::size_t count, int realMs, bool clockBound);

// Starts a thread that runs `body` registered; it is registered before this returns, so a wait
// for idleness right after starting it waits for it too.
KQ_PLATFORM_API std::thread StartThread(std::function<void()> body);

}  // namespace kq::kernel

// ---- Files -------------------------------------------------------------------------------------
//
// Files below the host root by their Windows paths, with the share modes enforced between
// every open handle on the machine (a second open that the first one's share mode does not
// allow fails with ERROR_SHARING_VIOLATION, in this process or another). Handles are closed with
// CloseHandle.

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// An access-pattern hint; the stand-in's files accept it and read the same either way.
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;

// INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND (no such folder),
// ERROR_FILE_EXISTS (CREATE_NEW), ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED. CREATE_ALWAYS and
// OPEN_ALWAYS report ERROR_ALREADY_EXISTS when the file was there. The ANSI form takes the name
// in the ANSI code page. Overlapped arguments must be null.
KQ_PLATFORM_API HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                                   DWORD disposition, DWORD flags, HANDLE templateFile);
KQ_PLATFORM_API HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                                   DWORD disposition, DWORD flags, HANDLE templateFile);
KQ_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
KQ_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, DWORD* written, void* overlapped);
KQ_PLATFORM_API DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
KQ_PLATFORM_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
KQ_PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
KQ_PLATFORM_API BOOL DeleteFileW(LPCWSTR fileName);
KQ_PLATFORM_API BOOL DeleteFileA(LPCSTR fileName);
KQ_PLATFORM_API BOOL CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists);
KQ_PLATFORM_API BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists);

namespace kq::kernel {

// A handle that reads and writes bytes (a file, a device). Areas with devices of their own
// derive from it; ReadFile and WriteFile call it. Results as ReadFile's and WriteFile's.
class Stream : public Object {
 public:
  virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read) = 0;
  virtual BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) = 0;
};

}  // namespace kq::kernel
