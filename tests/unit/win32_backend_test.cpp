// Where the Win32 backend decides by what the system answers, with the system's calls stood in
// for: a clipboard write that the clipboard will not let empty or refuses a format, and a tray
// callback's position when the cursor cannot be read. (Windows build only.)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace {

using plat::ClipWrite;

// A clipboard that another program filled with a picture, answering the write's calls as a
// case says. Blocks it takes are its own, as the system's are.
struct StandInClipboard {
  bool emptyFails = false;
  UINT refused = 0;  // the format SetClipboardData refuses
  std::vector<std::pair<UINT, HANDLE>> held{{CF_BITMAP, nullptr}};
  int opens = 0, closes = 0;

  ~StandInClipboard() { Free(); }
  void Free() {
    for (auto& [format, block] : held)
      if (block) GlobalFree(block);
    held.clear();
  }
  std::vector<UINT> Formats() const {
    std::vector<UINT> formats;
    for (const auto& item : held) formats.push_back(item.first);
    return formats;
  }
};

StandInClipboard* g_clipboard = nullptr;

BOOL WINAPI StandInOpen(HWND) {
  ++g_clipboard->opens;
  return TRUE;
}
BOOL WINAPI StandInEmpty() {
  if (g_clipboard->emptyFails) return FALSE;
  g_clipboard->Free();
  return TRUE;
}
HANDLE WINAPI StandInSet(UINT format, HANDLE block) {
  if (format == g_clipboard->refused) return nullptr;
  g_clipboard->held.push_back({format, block});
  return block;
}
BOOL WINAPI StandInClose() {
  ++g_clipboard->closes;
  return TRUE;
}
const plat::win32::ClipboardWriteCalls kStandIn{StandInOpen, StandInEmpty, StandInSet,
                                                StandInClose};

TEST(Win32ClipboardWriteTest, EachAnswerOfTheClipboard) {
  struct Case {
    const char* what;
    bool emptyFails;
    UINT refused;
    ClipWrite result;
    std::vector<UINT> after;
  };
  // A slot's text put back is marked as not for the clipboard history nor the cloud clipboard.
  const UINT history = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
  const UINT cloud = RegisterClipboardFormatW(L"CanUploadToCloudClipboard");
  const Case cases[] = {
      {"every call succeeds", false, 0, ClipWrite::Ok, {CF_TEXT, CF_UNICODETEXT, history, cloud}},
      // The text is what counts: without the mark a history may record it, nothing else.
      {"the history mark is refused", false, history, ClipWrite::Ok,
       {CF_TEXT, CF_UNICODETEXT, cloud}},
      // Put beside the picture, the text would make a content that is half another program's.
      {"it will not be emptied", true, 0, ClipWrite::CannotOpen, {CF_BITMAP}},
      {"the code-page text is refused", false, CF_TEXT, ClipWrite::Failed, {}},
      // The code-page text alone would give a lossy Unicode text: it is taken away again.
      {"the Unicode text is refused", false, CF_UNICODETEXT, ClipWrite::Failed, {}},
  };
  const std::u16string unicode = u"\U0001F600";
  for (const Case& c : cases) {
    StandInClipboard clipboard;
    clipboard.emptyFails = c.emptyFails;
    clipboard.refused = c.refused;
    g_clipboard = &clipboard;
    EXPECT_EQ(plat::win32::WriteClipboardText(kStandIn, nullptr, "?", &unicode), c.result)
        << c.what;
    EXPECT_EQ(clipboard.Formats(), c.after) << c.what;
    for (const auto& [format, block] : clipboard.held) {
      if (format != history && format != cloud) continue;
      ASSERT_GE(GlobalSize(block), sizeof(DWORD)) << c.what;
      const auto* value = static_cast<const DWORD*>(GlobalLock(block));
      EXPECT_EQ(*value, 0u) << c.what;
      GlobalUnlock(block);
    }
    EXPECT_EQ(clipboard.opens, 1) << c.what;
    EXPECT_EQ(clipboard.closes, 1) << c.what;
  }
  g_clipboard = nullptr;
}

// The position of a tray callback: the cursor's, or, where the cursor cannot be read, where it
// was at the message being handled, on any monitor, left of the primary one as well.
// What the stand-ins for GetCursorPos and GetMessagePos answer.
POINT g_cursor;
BOOL g_cursorReadable;
DWORD g_atMessage;
BOOL WINAPI StandInGetCursorPos(POINT* p) {
  if (g_cursorReadable) *p = g_cursor;
  return g_cursorReadable;
}
DWORD WINAPI StandInGetMessagePos() { return g_atMessage; }
// A position as GetMessagePos packs it: x in the low word, y in the high one.
DWORD AtMessage(int x, int y) {
  return static_cast<DWORD>(static_cast<WORD>(x)) | static_cast<DWORD>(static_cast<WORD>(y)) << 16;
}

// The position of a tray callback: the cursor's, or, where the cursor cannot be read, where it
// was at the message being handled, on any monitor, left of the primary one as well.
TEST(Win32CursorTest, ThePositionAtTheMessageWhenTheCursorCannotBeRead) {
  struct Case {
    const char* what;
    BOOL readable;
    POINT cursor;
    DWORD atMessage;
    plat::Point expected;
  } cases[] = {
      {"readable", TRUE, {300, 700}, AtMessage(1, 2), {300, 700}},
      {"readable, left of the primary monitor", TRUE, {-1280, 40}, 0, {-1280, 40}},
      {"not readable", FALSE, {}, AtMessage(300, 700), {300, 700}},
      {"not readable, left of and above the primary monitor", FALSE, {}, AtMessage(-1280, -20),
       {-1280, -20}},
  };
  for (const Case& c : cases) {
    g_cursor = c.cursor;
    g_cursorReadable = c.readable;
    g_atMessage = c.atMessage;
    const plat::Point p = plat::win32::CursorPosition(StandInGetCursorPos, StandInGetMessagePos);
    EXPECT_EQ(p.x, c.expected.x) << c.what;
    EXPECT_EQ(p.y, c.expected.y) << c.what;
  }
}

// The real reader, on its thread, against the clipboard of the Wine prefix the tests run in: a
// read whose notice is lost is there to take all the same; one that finds no memory to be kept
// ends as a read that found no memory; one whose guard cannot be made fails as a held clipboard
// would, and never reads unguarded. Each fault is switched on for one read only: the next read
// of the same content is an ordinary one.
struct ReadEnds final : plat::WindowSink {
  int notices = 0;
  std::intptr_t HandleEvent(const plat::Event& e) override {
    if (e.kind == plat::EventKind::ClipboardRead) ++notices;
    return 0;
  }
};

TEST(Win32ClipboardReaderTest, AFaultEndsTheReadAndNothingEscapes) {
  plat::Win32Platform p(GetModuleHandleW(nullptr));
  ReadEnds sink;
  plat::WindowSpec spec;
  spec.kind = plat::WindowKind::Utility;
  spec.className = "ReaderTestWindow";
  const plat::Handle w = p.CreateWindow(spec, &sink);
  ASSERT_NE(w, 0u);
  // Another program's copy (the program's own writes are marked as not to be recorded).
  ASSERT_TRUE(OpenClipboard(plat::win32::ToHwnd(w)));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(block), "to read", 8);
  GlobalUnlock(block);
  ASSERT_TRUE(SetClipboardData(CF_TEXT, block));
  CloseClipboard();

  struct Case {
    const char* what;
    void (*on)(plat::win32::Switches&);
    plat::ClipRead status;
    bool notice;
  } cases[] = {
      {"no fault", [](plat::win32::Switches&) {}, plat::ClipRead::Ok, true},
      {"the notice is lost", [](plat::win32::Switches& s) { s.withheldReadNotices = 1; },
       plat::ClipRead::Ok, false},
      {"no memory to keep the finished read", [](plat::win32::Switches& s) {
         s.failedDeliveries = 1;
       },
       plat::ClipRead::NoMemory, true},
      {"no guard timer", [](plat::win32::Switches& s) { s.failGuardTimer = true; },
       plat::ClipRead::CannotOpen, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::win32::TestSwitches() = {};
    c.on(plat::win32::TestSwitches());
    sink.notices = 0;
    ASSERT_TRUE(p.StartClipboardRead(w));
    plat::ClipboardRead read;
    const DWORD deadline = GetTickCount() + 10000;
    bool taken = false;
    while (!taken && GetTickCount() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      taken = p.TakeClipboardRead(read);
      if (!taken) Sleep(5);
    }
    ASSERT_TRUE(taken) << "the read never ended";
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.text.ansi, c.status == plat::ClipRead::Ok ? "to read" : "");
    // The notice, if one was posted, comes within moments.
    for (DWORD until = GetTickCount() + 200; GetTickCount() < until; Sleep(5)) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    EXPECT_EQ(sink.notices, c.notice ? 1 : 0);
    EXPECT_FALSE(p.TakeClipboardRead(read)) << "one end a read";
  }
  plat::win32::TestSwitches() = {};
  // The clipboard was let go each time.
  std::uint32_t written = 0;
  ASSERT_EQ(p.WriteClipboardText(w, "written after", nullptr, written), ClipWrite::Ok);
  p.DestroyWindow(w);
}

}  // namespace
