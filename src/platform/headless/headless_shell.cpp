// The headless platform's shell: the notification area's icons, and icons made from .ico images.
#include <algorithm>

#include "platform/headless/headless.h"
#include "platform/icon_file.h"
#include "platform/notify_block.h"

namespace plat {

namespace {

// A modify changes only the fields its flags name, as the shell does.
void ApplyNotify(TrayIcon& icon, const nid::Block& b) {
  // Only the fields whose bits are set in uFlags change. For example, flags 6 (icon and tip)
  // updates the icon and the tip but keeps the earlier callback message.
  const std::uint32_t flags = nid::Get32(b, nid::kUFlags);
  if (flags & nid::kNifMessage) icon.callbackMessage = nid::Get32(b, nid::kCallbackMessage);
  if (flags & nid::kNifIcon) icon.icon = nid::Get32(b, nid::kHIcon);
  if (flags & nid::kNifTip) {
    auto first = b.begin() + nid::kSzTip;
    // The tip runs from offset 24 up to the first zero byte. If the block holds no zero after that
    // point, the tip takes every byte to the end of the block.
    icon.tip.assign(first, std::find(first, b.end(), std::uint8_t{0}));
  }
}

}  // namespace

// ----- shell tray and icons --------------------------------------------------------------------

bool HeadlessPlatform::ShellNotifyIcon(std::uint32_t op,
                                       const std::array<std::uint8_t, kNotifyDataSize>& block) {
  // When a filter is installed it can refuse the call before the tray changes. A refused call is
  // still logged below, with ok false.
  bool ok = !tray.filter || tray.filter(op, block);
  if (ok) {
    const std::uint32_t window = nid::Get32(block, nid::kHWnd), id = nid::Get32(block, nid::kUID);
    // An icon is identified by the pair (window, id), so the same id under another window is a
    // different icon.
    auto it = std::find_if(tray_.begin(), tray_.end(),
                           [&](const TrayIcon& t) { return t.window == window && t.id == id; });
    const bool present = it != tray_.end();
    switch (op) {
      case kNimAdd:
        // Adding a pair that is already present fails and leaves the existing icon untouched.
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
        // Modifying an icon that is not present fails and adds nothing.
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
  // Every call is logged with its block and its result, whether it was refused, unknown or done.
  tray.calls.push_back(ShellCall{op, block, ok});
  return ok;
}

// The size follows the first monitor's DPI: at 144 DPI, MulDiv(16, 144, 96) gives 24.
int HeadlessPlatform::TrayIconSize() { return MulDiv(16, monitors_.front().dpi, kDesignDpi); }

Handle HeadlessPlatform::CreateIconFromImage(const std::string& ico, int size) {
  const std::optional<std::vector<ico::Image>> images = ico::Parse(ico);
  if (!images) return 0;
  const Handle h = NewHandle();
  // The whole file is kept, along with the width of the image Pick chose. That width can differ
  // from `size`: with images of 16 and 32 pixels and a size of 24, it is 32.
  icons_[h] = Icon{ico, ico::Pick(*images, size).width};
  return h;
}

void HeadlessPlatform::DestroyIcon(Handle icon) { icons_.erase(icon); }

// ----- what a test steers and reads --------------------------------------------------------------

const std::vector<TrayIcon>& HeadlessTray::Icons() const { return p_.tray_; }

// Drops every icon, as a restarting shell forgets them. No TaskbarCreated event is sent from here.
void HeadlessTray::RestartShell() { p_.tray_.clear(); }

// at() throws std::out_of_range for a handle that was never made or has been destroyed.
const std::string& HeadlessIcons::Image(Handle icon) const { return p_.icons_.at(icon).file; }

int HeadlessIcons::Width(Handle icon) const { return p_.icons_.at(icon).width; }

std::size_t HeadlessIcons::Count() const { return p_.icons_.size(); }

}  // namespace plat
