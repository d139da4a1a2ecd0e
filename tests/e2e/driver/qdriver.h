// What the driver's commands share: how they answer (key=value records, UTF-8, one a line), how
// they read their arguments, and the commands of each area.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "records.h"

namespace qdriver {

// Exit status: done; not done or not there; called wrongly (the usage is printed).
constexpr int kOk = 0;
constexpr int kFail = 1;
constexpr int kUsage = 2;

// One command: its name, what it takes (for the usage text) and what runs it with the words
// after the name.
struct Command {
  const char* name;
  const char* args;
  int (*run)(int argc, wchar_t** argv);
};

std::span<const Command> WindowCommands();     // window_commands.cpp
std::span<const Command> ClipboardCommands();  // clipboard_commands.cpp
std::span<const Command> PackageCommands();    // package_commands.cpp
std::span<const Command> DisplayCommands();    // display_commands.cpp

// Makes the driver DPI aware, so that it reads positions and sizes in the screen's pixels.
void BeDpiAware();  // display_commands.cpp

// --- answers (common.cpp) --------------------------------------------------------------------

std::string Utf8(const std::wstring& w);
// Texts escaped onto one line, bytes as hex: as the harness reads them (records.h).
using records::Escape;
using records::Hex;
// One record, at once: a caller may be waiting for this line while the command keeps running.
void Print(const std::string& line);
std::string Hex32(unsigned long v);   // 0x0000ABCD
std::string HexPtr(const void* p);    // 0xABCD

// --- arguments (common.cpp) ------------------------------------------------------------------

// Numbers in decimal or with 0x.
bool ParseU64(const wchar_t* s, unsigned long long& v);
bool ParseI64(const wchar_t* s, long long& v);
bool ParseHwnd(const wchar_t* s, HWND& h);
// Bytes given as hex, so that any byte passes the command line unharmed.
bool ParseHex(const wchar_t* s, std::string& bytes);
// UTF-8 given as hex: line breaks and spaces pass unharmed.
bool ParseUtf8Hex(const wchar_t* s, std::wstring& text);
// A Unix path as Wine sees it, through drive Z:, which every Wine prefix has; others unchanged.
std::wstring WindowsPath(const std::wstring& p);

// --- clipboard (clipboard_commands.cpp) --------------------------------------------------------

// Copies the bytes as CF_TEXT (with its zero byte), as another program does; false when the
// clipboard could not be had.
bool CopyText(const std::string& bytes);

// --- windows (window_commands.cpp) -----------------------------------------------------------

std::wstring ClassOf(HWND h);
// The top-level windows of a class (compared as Windows compares class names), with the given
// caption when there is one.
std::vector<HWND> FindTopLevel(const std::wstring& cls, const wchar_t* title = nullptr);
// Presses the keys named, holds them `hold` ms, lets them go and waits until the text of `h` is
// `want`; prints when (pressed_at, released_at, seen_at). Returns the command's exit status.
int PressKeys(HWND h, const std::wstring& want, unsigned long long hold,
              unsigned long long timeout, int argc, wchar_t** names);

}  // namespace qdriver
