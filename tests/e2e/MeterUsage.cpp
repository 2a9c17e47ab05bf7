#include "MeterUsage.h"

#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Harness.h"

namespace e2e {

double CpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto v = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(v(kernel) + v(user)) / 1e7;
}

// Wine answers GetProcessTimes for another process with no CPU time at all,
// so the host's own accounting of the same process is read as well, through
// drive Z: (the host's root): the process whose command line holds `needle`,
// all its threads' on-CPU nanoseconds from /proc/<pid>/task/*/schedstat.
std::wstring HostProcessDir(const std::wstring& needle) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &fd);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::wstring found;
  do {
    if (fd.cFileName[0] < L'0' || fd.cFileName[0] > L'9') continue;
    const std::wstring dir = std::wstring(L"Z:\\proc\\") + fd.cFileName;
    const auto cmdline = ReadBytes(dir + L"\\cmdline");
    if (!cmdline) continue;
    std::wstring wide;
    for (unsigned char c : *cmdline) wide += static_cast<wchar_t>(c ? c : L' ');
    if (wide.find(needle) != std::wstring::npos && wide.find(L"marlune_meter") == std::wstring::npos) {
      found = dir;
      break;
    }
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return found;
}

double HostCpuSeconds(const std::wstring& dir) {
  if (dir.empty()) return -1;
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"\\task\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return -1;
  double ns = 0;
  do {
    if (fd.cFileName[0] < L'0' || fd.cFileName[0] > L'9') continue;
    const auto text = ReadBytes(dir + L"\\task\\" + fd.cFileName + L"\\schedstat");
    if (text) ns += std::strtod(text->c_str(), nullptr);
  } while (FindNextFileW(find, &fd));
  FindClose(find);
  return ns / 1e9;
}

// The system's process list, which under Wine fills in a handle count
// (the size of the handle table, in steps of 32) that GetProcessHandleCount
// does not give for another process.
long long ListedHandleCount(DWORD pid) {
  using Query = NTSTATUS(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::string buf(1 << 20, '\0');
  ULONG len = 0;
  if (query(SystemProcessInformation, buf.data(), static_cast<ULONG>(buf.size()), &len) != 0) return -1;
  auto* p = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(buf.data());
  for (;;) {
    if (reinterpret_cast<ULONG_PTR>(p->UniqueProcessId) == pid) return p->HandleCount;
    if (!p->NextEntryOffset) return -1;
    p = reinterpret_cast<SYSTEM_PROCESS_INFORMATION*>(reinterpret_cast<char*>(p) + p->NextEntryOffset);
  }
}

// What the host says of the process's memory: resident and anonymous
// (private) kilobytes from /proc/<pid>/status, and its open descriptors.
HostUsage HostUsageOf(const std::wstring& dir, DWORD pid) {
  HostUsage h;
  h.listedHandles = ListedHandleCount(pid);
  if (dir.empty()) return h;
  if (const auto status = ReadBytes(dir + L"\\status")) {
    auto field = [&](const char* name) -> long long {
      const auto at = status->find(name);
      return at == std::string::npos ? -1 : std::atoll(status->c_str() + at + std::strlen(name));
    };
    h.rssKb = field("VmRSS:");
    h.anonKb = field("RssAnon:");
  }
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"\\fd\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    h.fds = 0;
    do {
      if (fd.cFileName[0] >= L'0' && fd.cFileName[0] <= L'9') ++h.fds;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  return h;
}

Usage UsageOf(HANDLE process) {
  Usage u;
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
    u.workingSet = pmc.WorkingSetSize;
    u.privateBytes = pmc.PrivateUsage;
  }
  GetProcessHandleCount(process, &u.handles);
  return u;
}

}  // namespace e2e
