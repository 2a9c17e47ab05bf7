// The benchmark's full yardstick: a window-less timer loop that makes, per
// tick, every system call a tick of the program cannot do without
// (FullTickCalls.h), and nothing else.
//
//   marlune_fulltick.exe <interval-ms> <seconds> <count-file> [used]
//
// Runs for <seconds> (0: until ended), then writes its tick count to
// <count-file>.
#include <windows.h>

#include <cstring>
#include <memory>

#include "FullTickCalls.h"
#include "TimerLoop.h"

namespace {

std::unique_ptr<yardstick::FullTick> g_tick;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) { g_tick->Tick(); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const yardstick::LoopArgs args = yardstick::ReadLoopArgs();
  g_tick = std::make_unique<yardstick::FullTick>(__argc > 4 && std::strcmp(__argv[4], "used") == 0);
  yardstick::RunTimerLoop(args, Tick, g_tick->Ticks());
  return 0;
}
