#include "x_tools.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "environment.h"
#include "process.h"

namespace e2e {

namespace {
std::vector<Process>& Xclips() {
  static std::vector<Process> xclips;
  return xclips;
}

// The window that owns X's clipboard, asked of the X server alone: unlike reading the text, this
// sends the owner nothing.
std::string XClipboardOwner() {
  return RunCommand({"/usr/bin/python3", "-c",
                     "from Xlib import display\n"
                     "d = display.Display()\n"
                     "print(d.get_selection_owner(d.intern_atom('CLIPBOARD')))"},
                    10s)
      .out;
}
}  // namespace

bool XclipSet(const std::string& text, std::uint32_t* started) {
  // -quiet keeps xclip in the foreground (it would fork otherwise), so we know its PID; it
  // serves the selection until another client takes the clipboard or we kill it.
  const std::string before = XClipboardOwner();
  if (started) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    *started = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                          static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
  }
  Xclips().push_back(
      Process::Start({"xclip", "-quiet", "-selection", "clipboard", "-i"}, false, text));
  // Not read until xclip owns it: a read while Wine still owns it would have Wine serve it in
  // the very moment Wine loses the clipboard, and Wine's clipboard bridge sometimes freezes
  // after that (until the program that reads the clipboard ends).
  if (!WaitFor([&] { return XClipboardOwner() != before; }, Scaled(5s), 20ms)) return false;
  return WaitFor([&] { return XclipGet() == text; }, Scaled(5s), 20ms);
}

std::optional<std::string> XclipGet() {
  CommandResult r = RunCommand({"xclip", "-o", "-selection", "clipboard"}, 5s);
  if (r.exitCode != 0) return std::nullopt;
  return r.out;
}

void KillXclips() { Xclips().clear(); }

std::vector<XWindow> TrayIcons() {
  // xwininfo -tree prints one window a line, indented by depth:
  //   0x200003 "panel": ("panel" "trayer")  22x30+1002+738  +1002+738
  //         0x600008 (has no name): ("explorer.exe" "explorer.exe")  20x28+0+0  +1003+739
  CommandResult r = RunCommand({"xwininfo", "-root", "-tree"}, 10s);
  std::vector<XWindow> icons;
  std::istringstream lines(r.out);
  std::string line;
  size_t panelIndent = std::string::npos;
  while (std::getline(lines, line)) {
    size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
      panelIndent = indent;
      continue;
    }
    if (panelIndent == std::string::npos) continue;
    if (indent <= panelIndent) {
      panelIndent = std::string::npos;
      continue;
    }
    if (line.find("(\"explorer.exe\"") == std::string::npos) continue;
    XWindow w;
    w.id = line.substr(indent, line.find(' ', indent) - indent);
    int rx, ry;
    size_t geometry = line.rfind(")  ");
    if (geometry == std::string::npos ||
        std::sscanf(line.c_str() + geometry + 3, "%dx%d%d%d %d%d", &w.width, &w.height, &rx, &ry,
                    &w.x, &w.y) != 6)
      continue;
    icons.push_back(w);
  }
  std::sort(icons.begin(), icons.end(),
            [](const XWindow& a, const XWindow& b) { return a.x < b.x; });
  return icons;
}

bool ClickAt(int x, int y, int button) {
  // The pointer comes in from elsewhere: Wine may not take a click in a window that appeared
  // under a pointer that never moved (seen with a new tray icon where the last test clicked).
  // `mousemove --sync` waits for the pointer to move, so forever when it is there already.
  const int awayX = x >= 100 ? x - 100 : x + 100, awayY = y >= 100 ? y - 100 : y + 100;
  CommandResult where = RunCommand({"xdotool", "getmouselocation", "--shell"}, 10s);
  auto at = [&](int px, int py) {
    return where.out.find("X=" + std::to_string(px) + "\n") != std::string::npos &&
           where.out.find("Y=" + std::to_string(py) + "\n") != std::string::npos;
  };
  std::vector<std::string> argv{"xdotool"};
  if (!at(awayX, awayY))
    argv.insert(argv.end(), {"mousemove", "--sync", std::to_string(awayX), std::to_string(awayY)});
  argv.insert(argv.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  argv.insert(argv.end(), {"click", std::to_string(button)});
  return RunCommand(argv, 10s).exitCode == 0;
}

std::string Screenshot(const std::string& name) {
  std::filesystem::create_directories(ArtifactDir());
  std::string path = ArtifactDir() + "/" + name + ".png";
  CommandResult r = RunCommand({"import", "-window", "root", path}, 20s);
  return r.exitCode == 0 ? path : "";
}

std::vector<Rgb> ReadPixels(const std::string& png, const XWindow& area,
                            const std::string& cropTo) {
  std::string geometry = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                         std::to_string(area.x) + "+" + std::to_string(area.y);
  std::vector<std::string> argv{"convert", png, "-crop", geometry, "+repage"};
  if (!cropTo.empty()) argv.insert(argv.end(), {"-write", cropTo});
  argv.insert(argv.end(), {"-depth", "8", "rgb:-"});
  CommandResult r = RunCommand(argv, 20s);
  const size_t n = static_cast<size_t>(area.width) * static_cast<size_t>(area.height);
  if (r.exitCode != 0 || r.out.size() != 3 * n) return {};
  std::vector<Rgb> pixels(n);
  for (size_t i = 0; i < n; ++i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(r.out[3 * i + k]); };
    pixels[i] = {byte(0), byte(1), byte(2)};
  }
  return pixels;
}

}  // namespace e2e
