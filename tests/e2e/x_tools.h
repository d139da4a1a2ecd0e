// The X side of the end-to-end tests, through X's own tools: the clipboard (xclip), the icons
// docked in trayer's panel (xwininfo), real clicks (xdotool), screenshots and their pixels
// (ImageMagick).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Makes `text` (UTF-8) the X clipboard, served by an xclip process that lives until
// KillXclips(); returns once the X side reads it back. `started`, when given, receives the
// moment just before xclip starts on the clock of Wine's GetTickCount (Linux's
// CLOCK_MONOTONIC_RAW in ms), so that a Win32 program's sighting can be timed from the copy
// itself rather than from this function's own waits.
bool XclipSet(const std::string& text, std::uint32_t* started = nullptr);
// The X clipboard as UTF-8 text, or nothing when no one offers text.
std::optional<std::string> XclipGet();
void KillXclips();

// An X window on the screen, in root coordinates.
struct XWindow {
  std::string id;
  int x = 0, y = 0, width = 0, height = 0;
};
inline int CentreX(const XWindow& w) { return w.x + w.width / 2; }
inline int CentreY(const XWindow& w) { return w.y + w.height / 2; }
// The icons docked in trayer's panel (Wine's explorer.exe embeds one X window per icon),
// left to right.
std::vector<XWindow> TrayIcons();
// A real click (pointer moved there first) with X button 1 (left) or 3 (right).
bool ClickAt(int x, int y, int button);

// Saves the whole screen as <artifacts>/<name>.png; returns the path, or "" on failure.
std::string Screenshot(const std::string& name);

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBlue{0, 0, 255};      // the tray icon's digit 1: slot A
inline constexpr Rgb kMagenta{255, 0, 255};  // the tray icon's digit 2: slot B
// The pixels of an area of a PNG file, row by row, or nothing when it cannot be read. With
// `cropTo`, the area is saved there too (a PNG), to be looked at when a test fails.
std::vector<Rgb> ReadPixels(const std::string& png, const XWindow& area,
                            const std::string& cropTo = "");

}  // namespace e2e
