// Processes and threads: starting programs with the platform's command-line rules, threads,
// exit codes, and the current process and thread.
#pragma once

#include "synchapi.h"
#include "winerror.h"

#define STILL_ACTIVE 259u

// Creation flags. Accepted and without effect here: the priority classes, DETACHED_PROCESS,
// CREATE_NEW_CONSOLE, CREATE_NEW_PROCESS_GROUP, CREATE_DEFAULT_ERROR_MODE, CREATE_NO_WINDOW.
// CREATE_SUSPENDED applies to threads; a process cannot be started suspended
// (ERROR_NOT_SUPPORTED), nor under a debugger.
#define DEBUG_PROCESS 0x00000001u
#define DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define CREATE_SUSPENDED 0x00000004u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESIZE 0x00000002u
#define STARTF_USEPOSITION 0x00000004u
#define STARTF_USESTDHANDLES 0x00000100u

// The platform's 104-byte start-up record. Only cb, dwFlags and wShowWindow are used: the show
// state reaches the child (GetStartupInfoW there), the rest is accepted.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
static_assert(sizeof(STARTUPINFOW) == 104);
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
static_assert(sizeof(PROCESS_INFORMATION) == 24);
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
using PPROCESS_INFORMATION = PROCESS_INFORMATION*;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

// Starts a program; never through a shell. Without an application name the program is the
// first token of the command line (quoted, or up to white space; an unquoted name with spaces
// is tried at each space, as the platform does), ".exe" is added to a name without an
// extension, and a bare name is searched in the calling program's folder, the current
// directory, the system directory, the Windows directory and the folders of PATH; the layer's
// own programs ("rundll32.exe") are found when the root has no such file. The program must be
// a Linux executable (ERROR_BAD_EXE_FORMAT otherwise); a missing one gives
// ERROR_FILE_NOT_FOUND. The child receives the exact command line (GetCommandLineW) and argv
// split by the platform's rules, the caller's environment (or `lpEnvironment`, keeping the
// system root and user), and `lpCurrentDirectory` or the caller's current directory.
// `lpStartupInfo` and `lpProcessInformation` are required (ERROR_INVALID_PARAMETER).
WINBASEAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                               LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                               BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                               LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                               LPPROCESS_INFORMATION lpProcessInformation);
// Starts an ANSI command line with a show state, without waiting: above 31 on success, else
// 0 (no resources), ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT (11).
WINBASEAPI UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);

// This process's command line as its starter gave it, or its arguments joined with the
// platform's quoting when a Linux program started it. Valid for the life of the process.
WINBASEAPI LPWSTR GetCommandLineW();
WINBASEAPI LPSTR GetCommandLineA();
// cb, dwFlags (STARTF_USESHOWWINDOW when the starter asked for a show state) and wShowWindow.
WINBASEAPI void GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo);

// Pseudo handles: (HANDLE)-1 the current process, (HANDLE)-2 the current thread. They need no
// closing; waits on them time out.
WINBASEAPI HANDLE GetCurrentProcess();
WINBASEAPI HANDLE GetCurrentThread();
WINBASEAPI DWORD GetCurrentProcessId();
WINBASEAPI DWORD GetCurrentThreadId();

// STILL_ACTIVE while the process runs. The exit code of a Linux process is 0 to 255; a process
// ended by a signal reports the platform's code for it (0xC0000005 for a fault, 3 for an
// abort, 1 otherwise), or the code given to TerminateProcess.
WINBASEAPI BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Ends a child started by CreateProcessW (ERROR_ACCESS_DENIED once it has ended), or, given
// GetCurrentProcess(), this process.
WINBASEAPI BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
WINBASEAPI __attribute__((noreturn)) void ExitProcess(UINT uExitCode);

// Threads. The handle is signalled when the thread ends. CREATE_SUSPENDED holds the thread
// before its routine until ResumeThread.
WINBASEAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                               LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                               LPDWORD lpThreadId);
// The previous suspend count, or (DWORD)-1 with the last error.
WINBASEAPI DWORD ResumeThread(HANDLE hThread);
WINBASEAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
WINBASEAPI __attribute__((noreturn)) void ExitThread(DWORD dwExitCode);
WINBASEAPI BOOL SwitchToThread();
