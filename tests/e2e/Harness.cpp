// What every part of the harness shares: the settings text and the wait.
#include "Harness.h"

namespace e2e {

Bytes SettingsText(const std::vector<Bytes>& lines) {
  Bytes out;
  for (const Bytes& line : lines) out += line + "\r\n";
  return out;
}

std::vector<Bytes> DefaultLines() { return {"C:", "Mb", kFree1251, "background", "Lime", "500"}; }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(20);
  }
}

}  // namespace e2e
