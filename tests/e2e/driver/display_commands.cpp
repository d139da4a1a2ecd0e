// The driver's commands on the display: its scale as programs see it. The driver itself is
// per-monitor DPI aware, so every position and size it reports is in the screen's own pixels,
// as the program under test (also DPI aware) sets them.
#include "qdriver.h"

namespace qdriver {

namespace {

template <typename F>
F Find(const wchar_t* dll, const char* name) {
  HMODULE module = LoadLibraryW(dll);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
#pragma GCC diagnostic pop
}

// display: the system's DPI, the size of the notification area's icons, the primary screen and
// its work area (the part without a taskbar).
int CmdDisplay(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  Print("dpi=" + std::to_string(dpi) + " tray-icon=" +
        std::to_string(GetSystemMetrics(SM_CXSMICON)) +
        " screen-w=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
        " screen-h=" + std::to_string(GetSystemMetrics(SM_CYSCREEN)) +
        " work-x=" + std::to_string(work.left) + " work-y=" + std::to_string(work.top) +
        " work-w=" + std::to_string(work.right - work.left) +
        " work-h=" + std::to_string(work.bottom - work.top));
  return kOk;
}

constexpr Command kCommands[] = {
    {"display", "", CmdDisplay},
};

}  // namespace

void BeDpiAware() {
  // Per-monitor aware where the system knows it (v2, else v1), else system aware; a system that
  // knows none of them scales nothing.
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto set = Find<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    for (HANDLE context : {reinterpret_cast<HANDLE>(-4), reinterpret_cast<HANDLE>(-3)})
      if (set(context)) return;
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto set = Find<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    if (set(2) == S_OK) return;
  }
  SetProcessDPIAware();
}

std::span<const Command> DisplayCommands() { return kCommands; }

}  // namespace qdriver
