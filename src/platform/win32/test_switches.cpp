// Linked into the end-to-end tests' build of the program alone, never into the one that ships:
// sets the reader's test switches from the environment variable QUINTORB_TEST_SWITCHES when the
// process starts, e.g. "withhold-read-notices=1,failed-deliveries=1,fail-guard-timer".
#include <cstdlib>
#include <string>

#include "platform/win32/win32_internal.h"

namespace {

[[maybe_unused]] const bool kSet = [] {
  wchar_t value[256];
  const DWORD n = GetEnvironmentVariableW(L"QUINTORB_TEST_SWITCHES", value, 256);
  if (n == 0 || n >= 256) return false;
  std::wstring rest(value, n);
  plat::win32::Switches& s = plat::win32::TestSwitches();
  while (!rest.empty()) {
    const std::size_t comma = rest.find(L',');
    const std::wstring item = rest.substr(0, comma);
    rest = comma == std::wstring::npos ? L"" : rest.substr(comma + 1);
    const std::size_t eq = item.find(L'=');
    const std::wstring name = item.substr(0, eq);
    const int count = eq == std::wstring::npos ? 1 : std::wcstol(item.c_str() + eq + 1, nullptr, 10);
    if (name == L"withhold-read-notices") s.withheldReadNotices = count;
    else if (name == L"failed-deliveries") s.failedDeliveries = count;
    else if (name == L"fail-guard-timer") s.failGuardTimer = count != 0;
  }
  return true;
}();

}  // namespace
