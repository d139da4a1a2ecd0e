// The driver's commands on windows, processes and input: start a program and report its exit
// status, find and read windows, send them messages, press keys system-wide, and post a
// registered message to every window as the shell does (the tray's "TaskbarCreated").
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "qdriver.h"

namespace qdriver {

std::wstring ClassOf(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

// Class names compare as Windows compares them: without regard to case ("Edit" is "EDIT").
bool SameClass(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A top-level window's caption is read without sending it anything, so a hung program cannot
// stall a search. A control's text lives in the control itself (GetWindowText of another
// process's control returns nothing), so it is asked with WM_GETTEXT, within a bound.
std::wstring TextOf(HWND h, bool child) {
  if (!child) {
    int len = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(len) + 1, L'\0');
    int n = GetWindowTextW(h, s.data(), len + 1);
    s.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return s;
  }
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) return {};
  std::wstring s(len + 1, L'\0');
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(s.data()),
                           SMTO_ABORTIFHUNG, 2000, &n))
    return {};
  s.resize(n <= len ? n : len);
  return s;
}

// The fields every window line shares. Top-level windows report screen coordinates; children
// report their position in the parent's client area, as a layout gives it.
std::string WindowFields(HWND h, bool child) {
  RECT wr{}, cr{};
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  POINT pos{wr.left, wr.top};
  if (child) {
    HWND parent = GetParent(h);
    if (parent) ScreenToClient(parent, &pos);
  }
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "hwnd=%s visible=%d x=%ld y=%ld w=%ld h=%ld cx=%ld cy=%ld style=%s exstyle=%s "
                "owner=%s",
                HexPtr(h).c_str(), IsWindowVisible(h) ? 1 : 0, pos.x, pos.y, wr.right - wr.left,
                wr.bottom - wr.top, cr.right - cr.left, cr.bottom - cr.top,
                Hex32(static_cast<unsigned long>(GetWindowLongW(h, GWL_STYLE))).c_str(),
                Hex32(static_cast<unsigned long>(GetWindowLongW(h, GWL_EXSTYLE))).c_str(),
                HexPtr(GetWindow(h, GW_OWNER)).c_str());
  return buf;
}

struct FindQuery {
  std::wstring cls;
  std::wstring title;
  bool anyTitle = true;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM lp) {
  auto* q = reinterpret_cast<FindQuery*>(lp);
  if (!SameClass(ClassOf(h), q->cls)) return TRUE;
  if (!q->anyTitle && TextOf(h, false) != q->title) return TRUE;
  q->found.push_back(h);
  return TRUE;
}

}  // namespace

std::vector<HWND> FindTopLevel(const std::wstring& cls, const wchar_t* title) {
  FindQuery q;
  q.cls = cls;
  if (title) {
    q.title = title;
    q.anyTitle = false;
  }
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

namespace {

int CmdFind(int argc, wchar_t** argv) {
  if (argc < 1 || argc > 2) return kUsage;
  auto found = FindTopLevel(argv[0], argc == 2 ? argv[1] : nullptr);
  for (HWND h : found) Print(WindowFields(h, false) + " title=" + Escape(Utf8(TextOf(h, false))));
  return found.empty() ? kFail : kOk;
}

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

int CmdChildren(int argc, wchar_t** argv) {
  HWND parent;
  if (argc != 1 || !ParseHwnd(argv[0], parent)) return kUsage;
  if (!IsWindow(parent)) {
    Print("error=no such window");
    return kFail;
  }
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND h : children) {
    // sx, sy: the control's place on the screen, where a real click must land.
    RECT sr{};
    GetWindowRect(h, &sr);
    Print(WindowFields(h, true) + " sx=" + std::to_string(sr.left) +
          " sy=" + std::to_string(sr.top) + " id=" + std::to_string(GetDlgCtrlID(h)) +
          " parent=" + HexPtr(GetParent(h)) + " class=" + Utf8(ClassOf(h)) +
          " text=" + Escape(Utf8(TextOf(h, true))));
  }
  return kOk;
}

int CmdWait(int argc, wchar_t** argv) {
  unsigned long long timeout = 0;
  if (argc != 3 || !ParseU64(argv[2], timeout)) return kUsage;
  std::wstring state = argv[1];
  if (state != L"visible" && state != L"hidden" && state != L"exists" && state != L"gone")
    return kUsage;
  // "hidden": windows of the class exist and none of them is visible.
  auto holds = [&](HWND& which) {
    auto found = FindTopLevel(argv[0], nullptr);
    which = found.empty() ? nullptr : found.front();
    if (state == L"gone") return found.empty();
    if (state == L"exists") return !found.empty();
    bool anyVisible = false;
    for (HWND h : found)
      if (IsWindowVisible(h)) {
        anyVisible = true;
        which = h;
      }
    return state == L"visible" ? anyVisible : !found.empty() && !anyVisible;
  };
  DWORD start = GetTickCount();
  for (;;) {
    HWND which = nullptr;
    if (holds(which)) {
      if (which) Print("hwnd=" + HexPtr(which));
      Print("ok=1");
      return kOk;
    }
    if (GetTickCount() - start >= timeout) {
      Print("timeout=1");
      return kFail;
    }
    Sleep(20);
  }
}

int CmdMessage(int argc, wchar_t** argv, bool send) {
  HWND h;
  unsigned long long msg = 0, wp = 0;
  long long lp = 0;
  if (argc != 4 || !ParseHwnd(argv[0], h) || !ParseU64(argv[1], msg) ||
      !ParseU64(argv[2], wp) || !ParseI64(argv[3], lp))
    return kUsage;
  if (!send) {
    if (!PostMessageW(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp),
                      static_cast<LPARAM>(lp))) {
      Print("error=PostMessage " + std::to_string(GetLastError()));
      return kFail;
    }
    return kOk;
  }
  // Bounded, so that a hung program fails the test instead of hanging it.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp),
                           static_cast<LPARAM>(lp), SMTO_NORMAL, 10000, &result)) {
    Print("error=SendMessage " + std::to_string(GetLastError()));
    return kFail;
  }
  Print("result=" + std::to_string(static_cast<long long>(static_cast<LRESULT>(result))));
  return kOk;
}

int CmdSend(int argc, wchar_t** argv) { return CmdMessage(argc, argv, true); }
int CmdPost(int argc, wchar_t** argv) { return CmdMessage(argc, argv, false); }

int CmdClose(int argc, wchar_t** argv) {
  HWND h;
  if (argc != 1 || !ParseHwnd(argv[0], h)) return kUsage;
  if (!PostMessageW(h, WM_CLOSE, 0, 0)) {
    Print("error=PostMessage " + std::to_string(GetLastError()));
    return kFail;
  }
  return kOk;
}

int CmdShow(int argc, wchar_t** argv) {
  HWND h;
  if (argc != 1 || !ParseHwnd(argv[0], h)) return kUsage;
  if (!IsWindow(h)) {
    Print("error=no such window");
    return kFail;
  }
  ShowWindow(h, SW_SHOWNA);
  return kOk;
}

// The window that has the keyboard input now; "none" when no window has.
int CmdForeground(int argc, wchar_t**) {
  if (argc != 0) return kUsage;
  HWND h = GetForegroundWindow();
  if (!h) {
    Print("none");
    return kOk;
  }
  Print(WindowFields(h, false) + " class=" + Utf8(ClassOf(h)) +
        " title=" + Escape(Utf8(TextOf(h, false))));
  return kOk;
}

// Polls a control's text until it is `want` or `timeout` ms after `start` (GetTickCount) have
// passed; says whether it became that, with the last text read and when it was read.
bool WaitForText(HWND h, const std::wstring& want, DWORD start, unsigned long long timeout,
                 std::wstring& now, DWORD& at) {
  for (;;) {
    now = TextOf(h, true);
    at = GetTickCount();
    if (now == want) return true;
    if (at - start >= timeout) return false;
    Sleep(5);
  }
}

// Waits until a control's text is the given one. The first line comes at once, so that a
// caller can start this before it changes anything and time the change; `at` values are
// GetTickCount, the same clock in every process.
int CmdWaitText(int argc, wchar_t** argv) {
  HWND h;
  std::wstring want;
  unsigned long long timeout = 0;
  if (argc != 3 || !ParseHwnd(argv[0], h) || !ParseUtf8Hex(argv[1], want) ||
      !ParseU64(argv[2], timeout))
    return kUsage;
  DWORD start = GetTickCount();
  Print("watching=1 at=" + std::to_string(start));
  std::wstring now;
  DWORD at = 0;
  if (!WaitForText(h, want, start, timeout, now, at)) {
    Print("timeout=1 text=" + Escape(Utf8(now)));
    return kFail;
  }
  Print("ok=1 at=" + std::to_string(at) + " ms=" + std::to_string(at - start));
  return kOk;
}

// --- processes -------------------------------------------------------------------------------

int CmdRun(int argc, wchar_t** argv) {
  if (argc < 1 || argc > 2) return kUsage;
  unsigned long long timeout = 30000;
  if (argc == 2 && !ParseU64(argv[1], timeout)) return kUsage;

  std::wstring exe = WindowsPath(argv[0]);
  std::wstring cmdline = L"\"" + exe + L"\"";
  // A job that dies with us: when the test kills this driver, the program it started goes too.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, nullptr, &si, &pi)) {
    Print("error=CreateProcess " + std::to_string(GetLastError()));
    return kFail;
  }
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  Print("pid=" + std::to_string(pi.dwProcessId));

  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout)) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    Print("timeout=1");
    return kFail;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Print("exit=" + Hex32(code));
  CloseHandle(pi.hProcess);
  return kOk;
}

// Whether a named mutex exists (another program holds it); with a state and a timeout, waits
// until it does or does not.
int CmdMutex(int argc, wchar_t** argv) {
  unsigned long long timeout = 0;
  std::wstring state = argc >= 2 ? argv[1] : L"";
  if (!(argc == 1 || (argc == 3 && (state == L"exists" || state == L"gone") &&
                      ParseU64(argv[2], timeout))))
    return kUsage;
  auto exists = [&] {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, argv[0]);
    if (h) {
      CloseHandle(h);
      return true;
    }
    // Another kind of object under that name still takes the name.
    return GetLastError() != ERROR_FILE_NOT_FOUND;
  };
  DWORD start = GetTickCount();
  for (;;) {
    bool now = exists();
    if (argc == 1 || now == (state == L"exists")) {
      Print(std::string("exists=") + (now ? "1" : "0"));
      return kOk;
    }
    if (GetTickCount() - start >= timeout) {
      Print("timeout=1");
      return kFail;
    }
    Sleep(20);
  }
}

// --- keys ------------------------------------------------------------------------------------

struct KeyName {
  const wchar_t* name;
  WORD vk;
};
constexpr KeyName kKeys[] = {
    {L"ctrl", VK_CONTROL}, {L"shift", VK_SHIFT},   {L"alt", VK_MENU},   {L"return", VK_RETURN},
    {L"tab", VK_TAB},      {L"escape", VK_ESCAPE}, {L"left", VK_LEFT},  {L"right", VK_RIGHT},
    {L"up", VK_UP},        {L"down", VK_DOWN},     {L"v", 'V'},
};

bool KeyFromName(const wchar_t* name, WORD& vk) {
  for (const auto& k : kKeys)
    if (std::wcscmp(k.name, name) == 0) {
      vk = k.vk;
      return true;
    }
  unsigned long long v = 0;
  if (std::wcsncmp(name, L"0x", 2) == 0 && ParseU64(name, v) && v > 0 && v < 256) {
    vk = static_cast<WORD>(v);
    return true;
  }
  return false;
}

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
    in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  return in;
}

// The keys named on the command line: pressed in the order given, let go in reverse order.
struct Chord {
  std::vector<INPUT> down, up;
};

bool ChordFromNames(int argc, wchar_t** argv, Chord& chord) {
  if (argc < 1) return false;
  std::vector<WORD> vks;
  for (int i = 0; i < argc; ++i) {
    WORD vk;
    if (!KeyFromName(argv[i], vk)) return false;
    vks.push_back(vk);
  }
  for (WORD vk : vks) chord.down.push_back(KeyInput(vk, false));
  for (auto it = vks.rbegin(); it != vks.rend(); ++it) chord.up.push_back(KeyInput(*it, true));
  return true;
}

bool Send(std::vector<INPUT> inputs) {
  if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size())
    return true;
  Print("error=SendInput " + std::to_string(GetLastError()));
  return false;
}

// tap: every key down in the order given, then up in reverse order, so "tap ctrl v" is a chord.
int CmdKeys(int argc, wchar_t** argv) {
  Chord chord;
  if (argc < 2 || !ChordFromNames(argc - 1, argv + 1, chord)) return kUsage;
  std::wstring how = argv[0];
  if (how != L"down" && how != L"up" && how != L"tap") return kUsage;
  std::vector<INPUT> inputs;
  if (how != L"up") inputs = chord.down;
  if (how != L"down") inputs.insert(inputs.end(), chord.up.begin(), chord.up.end());
  if (!Send(inputs)) return kFail;
  Print("sent=" + std::to_string(inputs.size()));
  return kOk;
}

}  // namespace

int PressKeys(HWND h, const std::wstring& want, unsigned long long hold,
              unsigned long long timeout, int argc, wchar_t** names) {
  Chord chord;
  if (!ChordFromNames(argc, names, chord)) return kUsage;
  const DWORD pressed = GetTickCount();
  if (!Send(chord.down)) {
    Send(chord.up);
    return kFail;
  }
  Sleep(static_cast<DWORD>(hold));
  const DWORD released = GetTickCount();
  if (!Send(chord.up)) return kFail;
  std::wstring now;
  DWORD seenAt = 0;
  if (!WaitForText(h, want, released, timeout, now, seenAt)) {
    Print("timeout=1 text=" + Escape(Utf8(now)));
    return kFail;
  }
  Print("ok=1 pressed_at=" + std::to_string(pressed) + " released_at=" +
        std::to_string(released) + " seen_at=" + std::to_string(seenAt));
  return kOk;
}

namespace {

// Ctrl+Shift down, held `down` ms (long enough for the program to see the chord), then a copy
// of the bytes, as another program makes it, then the keys let go `after` ms later: a copy made
// while the chord is held, just before its release. Prints when (copied_at, released_at).
int CmdCopyInChord(int argc, wchar_t** argv) {
  std::string bytes;
  unsigned long long down = 0, after = 0;
  if (argc != 3 || !ParseHex(argv[0], bytes) || !ParseU64(argv[1], down) ||
      !ParseU64(argv[2], after))
    return kUsage;
  wchar_t ctrl[] = L"ctrl", shift[] = L"shift";
  wchar_t* names[] = {ctrl, shift};
  Chord chord;
  if (!ChordFromNames(2, names, chord)) return kUsage;
  if (!Send(chord.down)) {
    Send(chord.up);
    return kFail;
  }
  Sleep(static_cast<DWORD>(down));
  const bool copied = CopyText(bytes);
  const DWORD copiedAt = GetTickCount();
  Sleep(static_cast<DWORD>(after));
  const DWORD released = GetTickCount();
  if (!Send(chord.up) || !copied) return kFail;
  Print("copied_at=" + std::to_string(copiedAt) + " released_at=" + std::to_string(released));
  return kOk;
}

// Presses keys, holds them for a while as a person does, lets them go and then waits until a
// control's text becomes the given one. Times are GetTickCount, the clock every Wine process
// shares: pressed_at, released_at and seen_at.
int CmdPressKeys(int argc, wchar_t** argv) {
  HWND h;
  std::wstring want;
  unsigned long long hold = 0, timeout = 0;
  if (argc < 5 || !ParseHwnd(argv[0], h) || !ParseUtf8Hex(argv[1], want) ||
      !ParseU64(argv[2], hold) || !ParseU64(argv[3], timeout))
    return kUsage;
  return PressKeys(h, want, hold, timeout, argc - 4, argv + 4);
}

// Creates a window of class QdriverIdle and serves its messages for `ms`: a program that does
// nothing else, to measure how long any program's messages wait under the same conditions.
int CmdIdle(int argc, wchar_t** argv) {
  unsigned long long ms = 0;
  if (argc != 1 || !ParseU64(argv[0], ms)) return kUsage;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QdriverIdle";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, L"QdriverIdle", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) return kFail;
  const DWORD start = GetTickCount();
  Print("idle=1 at=" + std::to_string(start));
  while (GetTickCount() - start < ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  DestroyWindow(w);
  return kOk;
}

// Watches a control's text, the Ctrl and Shift keys and the foreground window for a while, every
// 2 ms, printing each change as it comes with its GetTickCount: "at= text=...", "ctrl=0|1 at=",
// "shift=0|1 at=", "foreground=<hwnd> at= class=...".
// The first line of each comes at once, so a caller can start this before it acts.
int CmdWatch(int argc, wchar_t** argv) {
  HWND h;
  unsigned long long ms = 0;
  if (argc != 2 || !ParseHwnd(argv[0], h) || !ParseU64(argv[1], ms)) return kUsage;
  const DWORD start = GetTickCount();
  std::wstring text;
  int ctrl = -1, shift = -1;
  HWND foreground = reinterpret_cast<HWND>(-1);
  bool first = true;
  do {
    const DWORD at = GetTickCount();
    const std::wstring now = TextOf(h, true);
    if (first || now != text)
      Print("at=" + std::to_string(at) + " text=" + Escape(Utf8(text = now)));
    struct Key {
      int vk;
      const char* name;
      int* last;
    };
    for (const Key& k : {Key{VK_CONTROL, "ctrl", &ctrl}, Key{VK_SHIFT, "shift", &shift}}) {
      const int down = GetAsyncKeyState(k.vk) < 0 ? 1 : 0;
      if (down != *k.last)
        Print(std::string(k.name) + "=" + std::to_string(*k.last = down) + " at=" + std::to_string(at));
    }
    if (HWND fg = GetForegroundWindow(); fg != foreground)
      Print("foreground=" + HexPtr(foreground = fg) + " at=" + std::to_string(at) +
            " class=" + Utf8(fg ? ClassOf(fg) : std::wstring()));
    if (first) Print("watching=1 at=" + std::to_string(start));
    first = false;
    Sleep(2);
  } while (GetTickCount() - start < ms);
  Print("done=1 at=" + std::to_string(GetTickCount()));
  return kOk;
}

// Sends TForm1 (or the top-level window of the class given) a no-op message every 20 ms for `ms`
// and keeps the longest time one waited to be served: how long the program could not react to
// anything (a click, the chord, a paint).
int CmdAnswers(int argc, wchar_t** argv) {
  unsigned long long ms = 0;
  if (argc < 1 || argc > 2 || !ParseU64(argv[0], ms)) return kUsage;
  const std::wstring cls = argc == 2 ? argv[1] : L"TForm1";
  std::vector<HWND> forms = FindTopLevel(cls);
  if (forms.empty()) {
    Print("error=no " + Utf8(cls));
    return kFail;
  }
  const DWORD start = GetTickCount();
  Print("probing=1 at=" + std::to_string(start));
  DWORD worst = 0, worstAt = 0;
  int rounds = 0;
  while (GetTickCount() - start < ms) {
    const DWORD sent = GetTickCount();
    DWORD_PTR result = 0;
    SendMessageTimeoutW(forms[0], WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
    const DWORD waited = GetTickCount() - sent;
    if (waited > worst) {
      worst = waited;
      worstAt = sent;
    }
    ++rounds;
    Sleep(20);
  }
  Print("worst_ms=" + std::to_string(worst) + " worst_at=" + std::to_string(worstAt) +
        " rounds=" + std::to_string(rounds));
  return kOk;
}

// Posts a registered window message to every top-level window, as the shell (or anybody) does
// with "TaskbarCreated".
int CmdBroadcast(int argc, wchar_t** argv) {
  unsigned long long times = 1;
  if (argc < 1 || argc > 2 || (argc == 2 && !ParseU64(argv[1], times))) return kUsage;
  const UINT message = RegisterWindowMessageW(argv[0]);
  if (!message) return kFail;
  for (unsigned long long i = 0; i < times; ++i) {
    if (!PostMessageW(HWND_BROADCAST, message, 0, 0)) {
      Print("error=PostMessage " + std::to_string(GetLastError()));
      return kFail;
    }
  }
  Print("message=" + std::to_string(message) + " posted=" + std::to_string(times));
  return kOk;
}

constexpr Command kCommands[] = {
    {"run", "<exe-path> [timeout-ms]", CmdRun},
    {"find", "<class> [title]", CmdFind},
    {"children", "<hwnd>", CmdChildren},
    {"wait", "<class> <visible|hidden|exists|gone> <timeout-ms>", CmdWait},
    {"close", "<hwnd>", CmdClose},
    {"send", "<hwnd> <msg> <wparam> <lparam>", CmdSend},
    {"post", "<hwnd> <msg> <wparam> <lparam>", CmdPost},
    {"show", "<hwnd>", CmdShow},
    {"mutex", "<name> [exists|gone <timeout-ms>]", CmdMutex},
    {"keys",
     "<down|up|tap> <name>...   (ctrl shift alt return tab escape left right up down v 0xNN)",
     CmdKeys},
    {"press-keys",
     "<hwnd> <utf8-hex> <hold-ms> <timeout-ms> <name>...   (held, let go, then the text is that)",
     CmdPressKeys},
    {"copy-in-chord", "<hex> <down-ms> <after-ms>   (Ctrl+Shift held, a copy, then let go)",
     CmdCopyInChord},
    {"watch", "<hwnd> <ms>   (the text and Ctrl, Shift as they change)", CmdWatch},
    {"answers", "<ms> [class]   (TForm1's longest wait to serve a no-op message)", CmdAnswers},
    {"idle", "<ms>   (a window of class QdriverIdle that only serves its messages)", CmdIdle},
    {"wait-text", "<hwnd> <utf8-hex> <timeout-ms>", CmdWaitText},
    {"foreground", "", CmdForeground},
    {"broadcast", "<registered-message-name> [times]", CmdBroadcast},
};

}  // namespace

std::span<const Command> WindowCommands() { return kCommands; }

}  // namespace qdriver
