// Figures of a running Marlune.exe for scripts/soak.sh and scripts/bench-wine.sh.
//
//   marlune_meter soak  [--ticks N] [--seconds S] [--every S]
//   marlune_meter bench [--seconds S]
//
// soak:  interval 1 ms from the settings file; runs until N ticks (100000) have
//        passed at the rate the system's timer gives, or S seconds; prints
//        memory and handle figures along the way; fails when a box appeared,
//        the process ended or the reading is wrong at the end.
// bench: interval 100 ms; CPU time per tick of Marlune.exe beside the
//        reference program measured over the same S seconds (30).
#include "Harness.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

std::wstring ReferencePath() {
  wchar_t buf[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"MARLUNE_REFERENCE", buf, MAX_PATH) > 0) return buf;
  return L"C:\\e2e\\marlune_reference.exe";
}

struct Reference {
  PROCESS_INFORMATION pi{};
  std::wstring countFile;
  Reference(int intervalMs, int seconds) {
    countFile = L"C:\\e2e\\reference-count-" + std::to_wstring(GetTickCount()) + L".txt";
    std::wstring cmd = L"\"" + ReferencePath() + L"\" " + std::to_wstring(intervalMs) + L" " +
                       std::to_wstring(seconds) + L" " + countFile;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      std::fprintf(stderr, "cannot start %ls: error %lu\n", ReferencePath().c_str(), GetLastError());
      pi = {};
    }
  }
  ~Reference() {
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
    DeleteFileW(countFile.c_str());
  }
  // Waits for the end of its run; gives the ticks it counted and its own
  // measure of the elapsed milliseconds.
  bool Finish(long long& ticks, long long& ms) {
    if (!pi.hProcess || WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) return false;
    const auto text = ReadBytes(countFile);
    return text && std::sscanf(text->c_str(), "%lld %lld", &ticks, &ms) == 2;
  }
};

double CpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto v = [](const FILETIME& f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return static_cast<double>(v(kernel) + v(user)) / 1e7;
}

struct Usage {
  SIZE_T workingSet = 0, privateBytes = 0;
  DWORD handles = 0;
};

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

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

// The system gives a 1 ms timer whatever rate it can; the reference program,
// on the same SetTimer path, counts the ticks it really gets.
double MeasureTimerRate(int intervalMs, int seconds) {
  Reference ref(intervalMs, seconds);
  long long ticks = 0, ms = 0;
  if (!ref.Finish(ticks, ms) || ms <= 0) return -1;
  return static_cast<double>(ticks) * 1000.0 / static_cast<double>(ms);
}

int Soak(int argc, char** argv) {
  const long long targetTicks = std::atoll(Arg(argc, argv, "--ticks", "100000"));
  const int maxSeconds = std::atoi(Arg(argc, argv, "--seconds", "0"));
  const int every = std::atoi(Arg(argc, argv, "--every", "30"));

  std::printf("measuring the timer rate of a 1 ms interval (reference program, 5 s) ...\n");
  std::fflush(stdout);
  const double rate = MeasureTimerRate(1, 5);
  if (rate <= 0) {
    std::printf("FAIL: could not measure the timer rate\n");
    return 2;
  }
  std::printf("timer rate: %.1f ticks/s (%.2f ms per tick)\n", rate, 1000.0 / rate);
  int seconds = static_cast<int>(static_cast<double>(targetTicks) / rate + 0.999);
  if (maxSeconds > 0) seconds = maxSeconds;
  std::printf("running %d s, about %.0f ticks\n", seconds, seconds * rate);

  auto lines = DefaultLines();
  lines[5] = "1";
  WriteBytes(kSettingsPath, SettingsText(lines));
  WipeOverlayArea();
  Marlune m;
  if (!m.WaitForWindows()) {
    std::printf("FAIL: Marlune.exe did not start\n");
    return 2;
  }
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND), lime = RGB(0, 255, 0);
  std::printf("%8s %10s %14s %14s %8s\n", "elapsed", "ticks~", "working set", "private bytes", "handles");
  auto report = [&](double elapsed) {
    const Usage u = UsageOf(m.process());
    std::printf("%7.0fs %10.0f %14zu %14zu %8lu\n", elapsed, elapsed * rate, u.workingSet, u.privateBytes,
                u.handles);
    std::fflush(stdout);
    return u;
  };
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  Sleep(1000);
  const Usage first = report(elapsed());
  const double cpu0 = CpuSeconds(m.process());
  int boxes = 0;
  double lastReport = 0;
  while (elapsed() < seconds) {
    Sleep(1000);
    if (!m.running()) {
      std::printf("FAIL: Marlune.exe ended after %.0f s\n", elapsed());
      return 1;
    }
    if (auto box = FindBox(m.pid())) {
      ++boxes;
      std::printf("FAIL: a box appeared at %.0f s: \"%ls\" / \"%ls\"\n", elapsed(), box->caption.c_str(),
                  box->text.c_str());
      PostMessageW(box->hwnd, WM_CLOSE, 0, 0);
    }
    if (elapsed() - lastReport >= every) {
      lastReport = elapsed();
      report(lastReport);
    }
  }
  const double total = elapsed();
  const double cpu = CpuSeconds(m.process()) - cpu0;
  const Usage last = report(total);
  WipeOverlayArea();
  const int x = OverlayX();
  const bool overlayOk = WaitUntil(
      [&] { return Pixel(x, kOverlayY) == desktop && CountPixels(lime, x, kOverlayY, x + 87, kOverlayY + 20) >= 15; },
      5s);
  std::printf("\nsummary: %.0f s, about %.0f ticks at %.1f/s; CPU %.2f s (%.1f us per tick)\n", total, total * rate,
              rate, cpu, cpu * 1e6 / (total * rate));
  std::printf("working set %zu -> %zu (%+lld), private bytes %zu -> %zu (%+lld), handles %lu -> %lu (%+ld)\n",
              first.workingSet, last.workingSet,
              static_cast<long long>(last.workingSet) - static_cast<long long>(first.workingSet), first.privateBytes,
              last.privateBytes,
              static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes), first.handles,
              last.handles, static_cast<long>(last.handles) - static_cast<long>(first.handles));
  std::printf("boxes seen: %d; reading at the end: %s\n", boxes, overlayOk ? "right (desktop box, Lime text)" : "WRONG");
  std::printf("(GDI and USER object counts are not available: GetGuiResources is a stub under Wine)\n");
  return boxes == 0 && overlayOk ? 0 : 1;
}

int Bench(int argc, char** argv) {
  const int seconds = std::atoi(Arg(argc, argv, "--seconds", "30"));
  const int interval = 100;
  auto lines = DefaultLines();
  lines[5] = "100";
  WriteBytes(kSettingsPath, SettingsText(lines));
  WipeOverlayArea();
  Marlune m;
  if (!m.WaitForWindows()) {
    std::printf("FAIL: Marlune.exe did not start\n");
    return 2;
  }
  // Both run side by side over the same seconds; the reference counts its
  // ticks itself, Marlune's are the elapsed time over the interval.
  Reference ref(interval, seconds + 1);
  if (!ref.pi.hProcess) return 2;
  Sleep(1000);  // past both start-ups
  const double m0 = CpuSeconds(m.process()), r0 = CpuSeconds(ref.pi.hProcess);
  const auto t0 = std::chrono::steady_clock::now();
  Sleep(static_cast<DWORD>(seconds) * 1000 - 500);
  const double m1 = CpuSeconds(m.process()), r1 = CpuSeconds(ref.pi.hProcess);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  long long refTicks = 0, refMs = 0;
  const bool refDone = ref.Finish(refTicks, refMs);
  if (!m.running()) {
    std::printf("FAIL: Marlune.exe ended during the run\n");
    return 1;
  }
  const double ticks = elapsed * 1000.0 / interval;
  const double refRate = refDone && refMs > 0 ? static_cast<double>(refTicks) * 1000.0 / refMs : 1000.0 / interval;
  const double refTicksInWindow = elapsed * refRate;
  const double perTickM = (m1 - m0) * 1e6 / ticks;
  const double perTickR = (r1 - r0) * 1e6 / refTicksInWindow;
  std::printf("interval %d ms, measured over %.1f s\n", interval, elapsed);
  std::printf("reference timer rate: %.2f ticks/s (its own count: %lld ticks in %lld ms)\n", refRate, refTicks, refMs);
  std::printf("Marlune.exe:       CPU %.3f s over ~%.0f ticks = %.1f us per tick\n", m1 - m0, ticks, perTickM);
  std::printf("marlune_reference: CPU %.3f s over ~%.0f ticks = %.1f us per tick\n", r1 - r0, refTicksInWindow,
              perTickR);
  if (perTickR > 0) std::printf("ratio Marlune / reference: %.2f\n", perTickM / perTickR);
  else std::printf("ratio: reference used no measurable CPU time\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 2 && std::strcmp(argv[1], "soak") == 0) return Soak(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "bench") == 0) return Bench(argc, argv);
  std::fprintf(stderr, "usage: marlune_meter soak [--ticks N] [--seconds S] [--every S] | bench [--seconds S]\n");
  return 2;
}
