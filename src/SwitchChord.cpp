#include "SwitchChord.h"

namespace {

constexpr int kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3;

bool Down(std::int16_t state) { return state < 0; }  // the top bit: down at the query

// Keys that are no other key: the chord's own (either side), and those that report a press but
// never its release. The Japanese keyboard's IME keys (半角/全角, 英数, カタカナ/ひらがな, 変換, ...)
// send only key-down on many systems, so their state stays "down" for good and would make every
// chord count as a shortcut.
bool Ignored(int vk) {
  switch (vk) {
    case plat::kVkShift:
    case plat::kVkControl:
    case kVkLShift:
    case kVkRShift:
    case kVkLControl:
    case kVkRControl:
    case 0xE5:  // VK_PROCESSKEY: a key the IME took
    case 0xE7:  // VK_PACKET: a character typed by a program, not a key
      return true;
    default:
      return (vk >= 0x15 && vk <= 0x1A) ||  // kana, IME on, junja, final, kanji, IME off
             (vk >= 0x1C && vk <= 0x1F) ||  // convert, non-convert, accept, mode change
             (vk >= 0xF0 && vk <= 0xF5);    // the OEM IME keys of the Japanese keyboard
  }
}

// Whether any other key or mouse button is down; with `taps`, also one that went down since its
// previous query. Every key is queried either way, so that the "went down since" reports start
// afresh: at the first look they may be left from any time before.
bool OtherKeys(plat::Platform& p, bool taps) {
  bool any = false;
  for (int vk = 0x01; vk <= 0xFE; ++vk) {
    if (Ignored(vk)) continue;
    const std::int16_t state = p.GetAsyncKeyState(vk);
    if (taps ? state != 0 : Down(state)) any = true;
  }
  return any;
}

}  // namespace

bool TSwitchChord::Tick(plat::Platform& p) {
  if (watching_) {
    // The faster look normally sees the release first; this look covers a late one.
    if (Sample(p)) return true;
    if (!watching_ || tainted_) return false;
    if (++SwitchCooldown <= kHoldTicks) return false;
    SwitchCooldown = 1;
    heldFlips_ = true;
    return true;
  }
  // Non-zero: down now, or went down since the end of the previous tick.
  const std::int16_t ctrl = p.GetAsyncKeyState(plat::kVkControl);
  if (ctrl == 0) return false;
  const std::int16_t shift = p.GetAsyncKeyState(plat::kVkShift);
  if (shift == 0) return false;
  const bool others = OtherKeys(p, false);
  if (Down(ctrl) && Down(shift)) {
    watching_ = true;
    tainted_ = others;
    heldFlips_ = false;
    SwitchCooldown = 1;
    return false;
  }
  // Pressed and let go again since the previous tick: a tap that already ended.
  return !others;
}

bool TSwitchChord::Sample(plat::Platform& p) {
  if (!watching_) return false;
  const std::int16_t ctrl = p.GetAsyncKeyState(plat::kVkControl);
  const std::int16_t shift = p.GetAsyncKeyState(plat::kVkShift);
  if (OtherKeys(p, true)) tainted_ = true;
  if (Down(ctrl) && Down(shift)) return false;
  return Released();
}

bool TSwitchChord::Released() {
  watching_ = false;
  SwitchCooldown = 0;
  return !tainted_ && !heldFlips_;
}
