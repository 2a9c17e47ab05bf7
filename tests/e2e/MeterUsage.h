#pragma once
// What a running program costs, read from Windows and, through drive Z:,
// from the host's own accounting, which Wine leaves out of its answers.

#include <windows.h>

#include <string>

namespace e2e {

double CpuSeconds(HANDLE process);

// Wine answers GetProcessTimes for another process with no CPU time at all,
// so the host's own accounting of the same process is read as well, through
// drive Z: (the host's root): the process whose command line holds `needle`,
// all its threads' on-CPU nanoseconds from /proc/<pid>/task/*/schedstat.
std::wstring HostProcessDir(const std::wstring& needle);

double HostCpuSeconds(const std::wstring& dir);

struct Usage {
  SIZE_T workingSet = 0, privateBytes = 0;
  DWORD handles = 0;
};

// The system's process list, which under Wine fills in a handle count
// (the size of the handle table, in steps of 32) that GetProcessHandleCount
// does not give for another process.
long long ListedHandleCount(DWORD pid);

// What the host says of the process's memory: resident and anonymous
// (private) kilobytes from /proc/<pid>/status, and its open descriptors.
struct HostUsage {
  long long rssKb = -1, anonKb = -1, fds = -1, listedHandles = -1;
};

HostUsage HostUsageOf(const std::wstring& dir, DWORD pid);

Usage UsageOf(HANDLE process);

}  // namespace e2e
