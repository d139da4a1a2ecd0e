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

// Whether any other key or mouse button is down; with `taps`, also one that went down since its
// previous query. Every key is asked either way, so that the next look's reports start afresh.
bool OtherKeys(TKeyboard& keys, bool taps) {
  bool any = false;
  for (int vk = 0x01; vk <= 0xFE; ++vk) {
    if (Ignored(vk)) continue;
    const std::int16_t state = keys.State(vk);
    if (taps ? state != 0 : Down(state)) any = true;
  }
  return any;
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
  // A report older than the previous look says nothing of what the user does now.
  const bool others = OtherKeys(keys, fresh);
  if (Down(ctrl) && Down(shift)) {
    watching_ = true;
    tainted_ = others;
    heldFlips_ = false;
    SwitchCooldown = 1;
    return false;
  }
  // Pressed and let go again since the previous look, with no other key: a tap that ended.
  return fresh && ctrl != 0 && shift != 0 && !others;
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
  if (OtherKeys(keys, true)) tainted_ = true;
  if (Down(ctrl) && Down(shift)) return false;
  return Released();
}

bool TSwitchChord::Released() {
  watching_ = false;
  SwitchCooldown = 0;
  return !tainted_ && !heldFlips_;
}
