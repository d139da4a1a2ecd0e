// The headless platform's shell: the notification area's icons, and icons made from .ico images.
#include <algorithm>

#include "platform/headless/headless.h"
#include "platform/little_endian.h"
#include "platform/notify_block.h"

namespace plat {

namespace {

std::uint32_t ReadU32(const std::string& s, std::size_t at) {
  return ReadLe32(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
}

std::uint32_t ReadU16(const std::string& s, std::size_t at) {
  return ReadLe16(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
}

// A modify changes only the fields its flags name, as the shell does.
void ApplyNotify(TrayIcon& icon, const nid::Block& b) {
  const std::uint32_t flags = nid::Get32(b, nid::kUFlags);
  if (flags & nid::kNifMessage) icon.callbackMessage = nid::Get32(b, nid::kCallbackMessage);
  if (flags & nid::kNifIcon) icon.icon = nid::Get32(b, nid::kHIcon);
  if (flags & nid::kNifTip) {
    auto first = b.begin() + nid::kSzTip;
    icon.tip.assign(first, std::find(first, b.end(), std::uint8_t{0}));
  }
}

}  // namespace

// ----- shell tray and icons --------------------------------------------------------------------

bool HeadlessPlatform::ShellNotifyIcon(std::uint32_t op,
                                       const std::array<std::uint8_t, kNotifyDataSize>& block) {
  bool ok = !shellFilter || shellFilter(op, block);
  if (ok) {
    const std::uint32_t window = nid::Get32(block, nid::kHWnd), id = nid::Get32(block, nid::kUID);
    auto it = std::find_if(tray_.begin(), tray_.end(),
                           [&](const TrayIcon& t) { return t.window == window && t.id == id; });
    const bool present = it != tray_.end();
    switch (op) {
      case kNimAdd:
        ok = !present;
        if (ok) {
          TrayIcon icon;
          icon.window = window;
          icon.id = id;
          ApplyNotify(icon, block);
          tray_.push_back(icon);
        }
        break;
      case kNimModify:
        ok = present;
        if (ok) ApplyNotify(*it, block);
        break;
      case kNimDelete:
        ok = present;
        if (ok) tray_.erase(it);
        break;
      default:
        ok = false;
        break;
    }
  }
  shellCalls.push_back(ShellCall{op, block, ok});
  return ok;
}

Handle HeadlessPlatform::CreateIconFromImage(const std::string& ico) {
  // A plausible .ico: header (reserved 0, type 1, count >= 1), its directory, and the first
  // image lying inside the data.
  if (ico.size() < 22 || ReadU16(ico, 0) != 0 || ReadU16(ico, 2) != 1) return 0;
  const std::uint64_t count = ReadU16(ico, 4);
  const std::uint64_t size = ReadU32(ico, 6 + 8), offset = ReadU32(ico, 6 + 12);
  if (count == 0 || 6 + 16 * count > ico.size() || size == 0 || offset < 6 + 16 * count ||
      offset + size > ico.size())
    return 0;
  const Handle h = NewHandle();
  icons_[h] = ico;
  return h;
}

void HeadlessPlatform::DestroyIcon(Handle icon) { icons_.erase(icon); }

const std::string& HeadlessPlatform::IconImage(Handle icon) const { return icons_.at(icon); }

}  // namespace plat
