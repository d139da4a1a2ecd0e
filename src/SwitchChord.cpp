#include "SwitchChord.h"

#include "ProcessState.h"

namespace {

constexpr int kVkShift = 0x10, kVkControl = 0x11;
constexpr int kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3;

bool Down(std::int16_t state) { return state < 0; }  // the top bit: down at the query

// Keys that are no other key: the chord's own (either side), and those that report a press but
// never its release. The Japanese keyboard's IME keys (半角/全角, 英数, カタカナ/ひらがな, 変換, ...)
// send only key-down on many systems, so their state stays "down" for good and would make every
// chord count as a shortcut.
bool Ignored(int vk) {
  switch (vk) {
    case kVkShift:
    case kVkControl:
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

// What the other keys and the mouse buttons report: one down now, or one down now or gone down
// since it was last asked. Every key is asked, so that the next look's reports start afresh.
struct Others {
  bool down = false, pressed = false;
};
Others OtherKeys(TKeyboard& keys) {
  Others others;
  for (int vk = 0x01; vk <= 0xFE; ++vk) {
    if (Ignored(vk)) continue;
    const std::int16_t state = keys.State(vk);
    others.down = others.down || Down(state);
    others.pressed = others.pressed || state != 0;
  }
  return others;
}

}  // namespace

bool TSwitchChord::Look(std::uint32_t now) {
  const bool fresh = lastLook_ && now - *lastLook_ <= kFreshMs;
  lastLook_ = now;
  return fresh;
}

bool TSwitchChord::InputSince(TKeyboard& keys, std::uint32_t now, bool fresh) {
  const std::uint32_t input = keys.LastInput();
  const bool none = fresh && inputSettled_ && lastInput_ == input;
  lastInput_ = input;
  inputSettled_ = static_cast<std::int32_t>(now - input) > static_cast<std::int32_t>(kClockStepMs);
  return !none;
}

bool TSwitchChord::Tick(TKeyboard& keys, std::uint32_t now) {
  if (watching_) {
    // The faster look normally sees the release first; this look covers a late one.
    if (SampleKeys(keys, now)) return true;
    if (!watching_ || tainted_) return false;
    if (++SwitchCooldown <= kHoldTicks) return false;
    SwitchCooldown = 1;
    heldFlips_ = true;
    return true;
  }
  const bool fresh = Look(now);
  if (!InputSince(keys, now, fresh)) return false;
  const std::int16_t ctrl = keys.State(kVkControl);
  const std::int16_t shift = keys.State(kVkShift);
  const Others others = OtherKeys(keys);
  if (Down(ctrl) && Down(shift)) {
    // Another key down joins the hold. One that went down and up since the previous look may
    // have come before Ctrl and Shift did (Ctrl+C, then Shift): it is not taken against the hold.
    watching_ = true;
    tainted_ = others.down;
    heldFlips_ = false;
    SwitchCooldown = 1;
    return false;
  }
  // Pressed and let go again since the previous look, with no other key in that time: a tap
  // that ended. A report older than the previous look says nothing of what the user does now.
  return fresh && ctrl != 0 && shift != 0 && !others.pressed;
}

bool TSwitchChord::Sample(TKeyboard& keys, std::uint32_t now) {
  return watching_ && SampleKeys(keys, now);
}

bool TSwitchChord::SampleKeys(TKeyboard& keys, std::uint32_t now) {
  Look(now);
  InputSince(keys, now, false);  // every key is asked below: the reports start afresh
  const std::int16_t ctrl = keys.State(kVkControl);
  const std::int16_t shift = keys.State(kVkShift);
  // The previous look asked every key, so a report covers only the time since.
  if (OtherKeys(keys).pressed) tainted_ = true;
  if (Down(ctrl) && Down(shift)) return false;
  return Released();
}

bool TSwitchChord::Released() {
  watching_ = false;
  SwitchCooldown = 0;
  return !tainted_ && !heldFlips_;
}
