#pragma once
// The yardsticks' common frame: their command line and the window-less timer
// loop that calls their tick, ending with the tick count written out.
//
//   <program> <interval-ms> <seconds> <count-file> [...]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace yardstick {

struct LoopArgs {
  int interval;           // ms between ticks
  int seconds;            // how long to run; 0: until ended
  const char* countFile;  // where the tick count goes; none when null
};

inline LoopArgs ReadLoopArgs() {
  return {__argc > 1 ? std::atoi(__argv[1]) : 100, __argc > 2 ? std::atoi(__argv[2]) : 0,
          __argc > 3 ? __argv[3] : nullptr};
}

// Ticks until the time is up, then writes "<ticks> <elapsed-ms>" so that the
// caller knows how many ticks the system gave.
inline void RunTimerLoop(const LoopArgs& args, TIMERPROC tick, const long long& ticks) {
  SetTimer(nullptr, 0, static_cast<UINT>(args.interval), tick);
  const DWORD start = GetTickCount();
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    DispatchMessageA(&msg);
    if (args.seconds > 0 && GetTickCount() - start >= static_cast<DWORD>(args.seconds) * 1000) break;
  }
  if (args.countFile) {
    if (FILE* f = std::fopen(args.countFile, "w")) {
      std::fprintf(f, "%lld %lu\n", ticks, GetTickCount() - start);
      std::fclose(f);
    }
  }
}

}  // namespace yardstick
