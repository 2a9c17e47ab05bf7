// Figures of a running Marlune.exe for scripts/soak.sh and scripts/bench-wine.sh.
//
//   marlune_meter soak  [--ticks N] [--seconds S] [--every S]
//   marlune_meter bench [--seconds S] [--rounds R]
//   marlune_meter choose [--list ID]
//   marlune_meter first [--runs N] [--interval MS]
//
// soak:  interval 1 ms from the settings file; runs until N ticks (100000) have
//        passed at the rate the system's timer gives, or S seconds; prints
//        memory and handle figures along the way; fails when a box appeared,
//        the process ended or the reading is wrong at the end.
// choose: for scripts/killloop-wine.sh: starts the program on the settings
//        file as it is, prints "choosing" and then, as fast as the program
//        takes them, alternates the list (UnitList) between its first two
//        entries as a list tells its window of a choice, so that every
//        choice is a save; until the program is gone.
// first: for scripts/first-reading.sh: Marlune.exe started N times (7) on
//        settings of its own at the interval (1000 ms), each time in a clean
//        corner, and the milliseconds from its start until its reading's box
//        shows at the overlay position, looked at as fast as the screen
//        answers; each run, then the min, median and max.
// bench: interval 100 ms; CPU time per tick of Marlune.exe and of the three
//        reference programs, each ticking alone for S seconds (6) in each of
//        R rounds (5): the paint-only one (the two paint steps alone), the
//        full-tick one (every call a tick must make: paint steps, space
//        query, colour look-ups) and the same-windows one (those calls from a
//        timer of the program's windows, through a loop like the program's).
//        The ratio to the full tick is what Marlune adds with its windows;
//        the ratio to the same-windows one what it adds beyond them.
#include "Harness.h"
#include "MeterUsage.h"

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace e2e;
using namespace std::chrono_literals;

namespace {

// The reference programs: %MARLUNE_REFERENCE% / %MARLUNE_FULLTICK% or their
// place beside the suite.
std::wstring ProgramPathOf(const wchar_t* variable, const wchar_t* fallback) {
  wchar_t buf[MAX_PATH] = {};
  if (GetEnvironmentVariableW(variable, buf, MAX_PATH) > 0) return buf;
  return fallback;
}
std::wstring ReferencePath() { return ProgramPathOf(L"MARLUNE_REFERENCE", L"C:\\e2e\\marlune_reference.exe"); }
std::wstring FullTickPath() { return ProgramPathOf(L"MARLUNE_FULLTICK", L"C:\\e2e\\marlune_fulltick.exe"); }
std::wstring SameWindowsPath() { return ProgramPathOf(L"MARLUNE_SAMEWINDOWS", L"C:\\e2e\\marlune_samewindows.exe"); }

struct Reference {
  PROCESS_INFORMATION pi{};
  std::wstring countFile;
  Reference(int intervalMs, int seconds, const std::wstring& exe = ReferencePath(), const wchar_t* tag = L"reference") {
    // The tag keeps two programs started in the same millisecond apart.
    countFile = std::wstring(L"C:\\e2e\\") + tag + L"-count-" + std::to_wstring(GetTickCount()) + L".txt";
    std::wstring cmd = L"\"" + exe + L"\" " + std::to_wstring(intervalMs) + L" " + std::to_wstring(seconds) + L" " +
                       countFile;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      std::fprintf(stderr, "cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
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

// Settings with the given interval, a clean corner, then the program.
void PrepareRun(const char* interval) {
  auto lines = DefaultLines();
  lines[5] = interval;
  WriteBytes(kSettingsPath, SettingsText(lines));
  WipeOverlayArea();
}

bool Started(Marlune& m) {
  if (m.WaitForWindows()) return true;
  std::printf("FAIL: Marlune.exe did not start\n");
  return false;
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

  PrepareRun("1");
  Marlune m;
  if (!Started(m)) return 2;
  const COLORREF desktop = GetSysColor(COLOR_BACKGROUND), lime = RGB(0, 255, 0);
  const std::wstring hostDir = HostProcessDir(m.exePath());
  // Windows figures first (what GetProcessMemoryInfo / GetProcessHandleCount
  // give), then the host's view of the same process.
  std::printf("%8s %9s | %12s %12s %7s %7s | %9s %9s %5s %8s\n", "elapsed", "ticks~", "working set", "private",
              "handles", "listed", "rss kB", "anon kB", "fds", "cpu s");
  auto report = [&](double at) {
    const Usage u = UsageOf(m.process());
    const HostUsage h = HostUsageOf(hostDir, m.pid());
    std::printf("%7.0fs %9.0f | %12zu %12zu %7lu %7lld | %9lld %9lld %5lld %8.2f\n", at, at * rate, u.workingSet,
                u.privateBytes, u.handles, h.listedHandles, h.rssKb, h.anonKb, h.fds, HostCpuSeconds(hostDir));
    return std::make_pair(u, h);
  };
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  Sleep(1000);
  const auto first = report(elapsed());
  const double cpu0 = CpuSeconds(m.process()), hostCpu0 = HostCpuSeconds(hostDir);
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
  const double cpuByApi = CpuSeconds(m.process()) - cpu0;
  const double cpuByHost = hostCpu0 >= 0 ? HostCpuSeconds(hostDir) - hostCpu0 : -1;
  const auto last = report(total);
  WipeOverlayArea();
  const int x = OverlayX();
  const bool overlayOk = WaitUntil(
      [&] { return Pixel(x, kOverlayY) == desktop && CountPixels(lime, x, kOverlayY, x + 87, kOverlayY + 20) >= 15; },
      5s);
  std::printf("\nsummary: %.0f s, about %.0f ticks at %.1f/s\n", total, total * rate, rate);
  std::printf("CPU: GetProcessTimes %.3f s, host accounting %.3f s (%.1f us per tick)\n", cpuByApi, cpuByHost,
              cpuByHost * 1e6 / (total * rate));
  auto delta = [](const char* what, long long from, long long to) {
    std::printf("  %-28s %12lld -> %12lld (%+lld)\n", what, from, to, to - from);
  };
  std::printf("from the first to the last figure:\n");
  delta("working set (API)", first.first.workingSet, last.first.workingSet);
  delta("private bytes (API)", first.first.privateBytes, last.first.privateBytes);
  delta("handles (API)", first.first.handles, last.first.handles);
  delta("handle table (process list)", first.second.listedHandles, last.second.listedHandles);
  delta("resident kB (host)", first.second.rssKb, last.second.rssKb);
  delta("anonymous kB (host)", first.second.anonKb, last.second.anonKb);
  delta("open descriptors (host)", first.second.fds, last.second.fds);
  std::printf(
      "(Wine answers the API figures of another process with what it has; zeros mean it has none.\n"
      " GetGuiResources is a stub under Wine, so GDI and USER object counts are not shown.\n"
      " The tick count is elapsed time times the rate the reference program really got from the same\n"
      " 1 ms SetTimer; the CPU per tick above is a cross-check that Marlune ticks at that rate.)\n");
  std::printf("boxes seen: %d; reading at the end: %s\n", boxes,
              overlayOk ? "right (desktop box, Lime text)" : "WRONG");
  return boxes == 0 && overlayOk ? 0 : 1;
}

// One program ticking alone: its CPU per tick over `seconds` after its
// start-up, by the host's accounting, and the tick rate it ran at.
struct Alone {
  double usPerTick = -1;
  double rate = 0;
};

constexpr DWORD kWarmUpMs = 1500;

// The host's CPU seconds of the process whose command line holds `needle`,
// over `seconds` once its start-up is past, and the wall time they took;
// cpu < 0 when the host's figures could not be read.
struct CpuWindow {
  double cpu = -1;
  double elapsed = 0;
};

CpuWindow MeasureAfterWarmUp(const std::wstring& needle, double seconds) {
  Sleep(kWarmUpMs);
  const std::wstring dir = HostProcessDir(needle);
  const double c0 = HostCpuSeconds(dir);
  const auto t0 = std::chrono::steady_clock::now();
  Sleep(static_cast<DWORD>(seconds * 1000));
  const double c1 = HostCpuSeconds(dir);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (c0 < 0 || c1 < c0) return {};
  return {c1 - c0, elapsed};
}

Alone MarluneAlone(int intervalMs, double seconds) {
  PrepareRun(std::to_string(intervalMs).c_str());
  Marlune m;
  if (!Started(m)) return {};
  const CpuWindow w = MeasureAfterWarmUp(m.exePath(), seconds);
  if (!m.running() || w.cpu < 0) return {};
  const double rate = 1000.0 / intervalMs;
  return {w.cpu * 1e6 / (w.elapsed * rate), rate};
}

Alone ReferenceAlone(const std::wstring& exe, const wchar_t* tag, int intervalMs, double seconds) {
  WipeOverlayArea();
  Reference ref(intervalMs, static_cast<int>(seconds + 3.5), exe, tag);
  if (!ref.pi.hProcess) return {};
  const CpuWindow w = MeasureAfterWarmUp(ref.countFile, seconds);
  long long ticks = 0, ms = 0;
  if (!ref.Finish(ticks, ms) || ms <= 0 || w.cpu < 0) return {};
  const double rate = static_cast<double>(ticks) * 1000.0 / static_cast<double>(ms);
  return {w.cpu * 1e6 / (w.elapsed * rate), rate};
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The three programs take turns, each ticking alone: run side by side, a
// program whose ticks fall together with another's finds the Wine server
// already awake and pays less for the same calls, so the ratios would follow
// the timers' phases rather than the work. Other work on the machine comes
// and goes, so every program runs in every round, in a rotating order, and
// the medians are compared.
int Bench(int argc, char** argv) {
  const int interval = 100;
  const double seconds = std::max(2.0, std::atof(Arg(argc, argv, "--seconds", "6")));
  const int rounds = std::max(1, std::atoi(Arg(argc, argv, "--rounds", "5")));
  constexpr int kPrograms = 4;
  const char* names[kPrograms] = {"Marlune.exe", "paint-only reference", "full-tick reference",
                                  "same-windows reference"};
  std::vector<double> perTick[kPrograms], ratioPaint, ratioFull, ratioSame;
  std::printf("interval %d ms; %d rounds, each program alone for %.0f s a round after %.1f s of start-up\n", interval,
              rounds, seconds, kWarmUpMs / 1000.0);
  std::printf(
      "CPU per tick by the host's accounting (/proc/<pid>/task/*/schedstat; Wine's GetProcessTimes has\n"
      "no figures for other processes):\n");
  std::printf("%6s %14s %14s %14s %14s   %s\n", "round", "Marlune.exe", "paint-only", "full-tick", "same-windows",
              "ratios to paint-only, full-tick, same-windows");
  for (int r = 0; r < rounds; ++r) {
    Alone got[kPrograms];
    for (int k = 0; k < kPrograms; ++k) {
      const int which = (r + k) % kPrograms;
      if (which == 0) got[0] = MarluneAlone(interval, seconds);
      if (which == 1) got[1] = ReferenceAlone(ReferencePath(), L"paint-only", interval, seconds);
      if (which == 2) got[2] = ReferenceAlone(FullTickPath(), L"full-tick", interval, seconds);
      if (which == 3) got[3] = ReferenceAlone(SameWindowsPath(), L"same-windows", interval, seconds);
      if (got[which].usPerTick < 0) {
        std::printf("FAIL: no figures for %s in round %d\n", names[which], r + 1);
        return 2;
      }
      perTick[which].push_back(got[which].usPerTick);
    }
    ratioPaint.push_back(got[0].usPerTick / got[1].usPerTick);
    ratioFull.push_back(got[0].usPerTick / got[2].usPerTick);
    ratioSame.push_back(got[0].usPerTick / got[3].usPerTick);
    std::printf("%6d %11.1f us %11.1f us %11.1f us %11.1f us   %.2f %.2f %.2f  (rates %.2f %.2f %.2f %.2f /s)\n", r + 1,
                got[0].usPerTick, got[1].usPerTick, got[2].usPerTick, got[3].usPerTick, ratioPaint.back(),
                ratioFull.back(), ratioSame.back(), got[0].rate, got[1].rate, got[2].rate, got[3].rate);
  }
  const double m = Median(perTick[0]), p = Median(perTick[1]), f = Median(perTick[2]), w = Median(perTick[3]);
  std::printf(
      "median per tick: Marlune.exe %.1f us, paint-only reference %.1f us, full-tick reference %.1f us,"
      " same-windows reference %.1f us\n",
      m, p, f, w);
  std::printf("ratio Marlune / paint-only reference: %.2f (median of the rounds' ratios %.2f)\n", m / p,
              Median(ratioPaint));
  std::printf("ratio Marlune / full-tick reference:  %.2f (median of the rounds' ratios %.2f)\n", m / f,
              Median(ratioFull));
  std::printf("ratio Marlune / same-windows reference: %.2f (median of the rounds' ratios %.2f)\n", m / w,
              Median(ratioSame));
  return 0;
}

int First(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(Arg(argc, argv, "--runs", "7")));
  const char* interval = Arg(argc, argv, "--interval", "1000");
  const COLORREF navy = RGB(0, 0, 128);
  std::vector<double> figures;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int run = 1; run <= runs; ++run) {
    RemoveSettings();
    auto lines = DefaultLines();
    lines[3] = "Navy";
    lines[5] = interval;
    WriteBytes(kSettingsPath, SettingsText(lines));
    WipeOverlayArea();
    if (Pixel(OverlayX(), kOverlayY) == navy) {
      std::printf("FAIL: the overlay position is not clean before run %d\n", run);
      return 2;
    }
    // The box is painted whole in one call: its first pixel is the reading's.
    const std::wstring exe = ProgramPath();
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, L"C:\\e2e", &si, &pi)) {
      std::printf("FAIL: cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
      return 2;
    }
    double ms = -1;
    do {
      QueryPerformanceCounter(&t1);
      if (Pixel(OverlayX(), kOverlayY) == navy) {
        ms = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
        break;
      }
    } while (t1.QuadPart - t0.QuadPart < 10 * frequency.QuadPart);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (ms < 0) {
      std::printf("run %d: no reading within 10 s\n", run);
      continue;
    }
    std::printf("run %d: %.0f ms\n", run, ms);
    figures.push_back(ms);
  }
  RemoveSettings();
  if (figures.empty()) return 1;
  std::printf("start to first reading (Wine, interval %s ms, %d runs): min %.0f ms, median %.0f ms, max %.0f ms\n",
              interval, static_cast<int>(figures.size()), *std::min_element(figures.begin(), figures.end()),
              Median(figures), *std::max_element(figures.begin(), figures.end()));
  return 0;
}

}  // namespace

int Choose(int argc, char** argv) {
  const int id = std::atoi(Arg(argc, argv, "--list", "102"));
  Marlune m;
  if (!Started(m)) return 1;
  HWND form = m.form();
  HWND list = m.control(id);
  if (!list) {
    std::printf("FAIL: no list %d\n", id);
    return 1;
  }
  std::printf("choosing\n");
  long long choices = 0;
  for (int entry = 0; m.running(); entry ^= 1) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(list, CB_SETCURSEL, entry, 0, SMTO_ABORTIFHUNG, 2000, &answer) ||
        !SendMessageTimeoutW(form, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                             SMTO_ABORTIFHUNG, 2000, &answer))
      break;
    ++choices;
  }
  std::printf("choices %lld\n", choices);
  return 0;
}

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc >= 2 && std::strcmp(argv[1], "choose") == 0) return Choose(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "soak") == 0) return Soak(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "bench") == 0) return Bench(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "first") == 0) return First(argc, argv);
  std::fprintf(stderr,
               "usage: marlune_meter soak [--ticks N] [--seconds S] [--every S] | bench [--seconds S] [--rounds R] | "
               "choose [--list ID] | first [--runs N] [--interval MS]\n");
  return 2;
}
