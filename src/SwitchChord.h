// The switch chord: Ctrl and Shift on their own, read by polling the system-wide key state.
//
// Ctrl and Shift together with any other key or a mouse button is another application's
// shortcut (select a word, paste as plain text, redo, a click that extends a selection), and the
// chord stays out of it. Nobody can know at the press whether another key will follow, so a bare
// chord flips when it is let go (when the first of Ctrl and Shift comes up), and one held for a
// second flips once a second while it is held, and not again at the release.
//
// Nothing is consumed and no hook is set. A key's "went down since it was last asked" report is
// shared by every program on the desktop and covers all the time since anybody asked for that
// key, so the chord keeps the reports fresh itself: every look after any input asks every key,
// so that the next look's reports cover only the time since this one, and a chord tapped
// between two looks counts only when no other key was pressed in that time. A look that comes
// long after the previous one (the first of a process, or after the ticks stopped for a while)
// takes no report as a tap: it may be older than anything the user is doing now. While nothing
// was typed or clicked since the previous look, no key can have changed, and a look asks none.
// While both keys are down a faster look (Sample) runs, so that the release is seen at once.
#pragma once

#include <cstdint>
#include <optional>

// The system-wide keyboard, as the chord reads it.
class TKeyboard {
 public:
  // A key's state as GetAsyncKeyState gives it: the top bit while it is down, the lowest when it
  // went down since anybody last asked for it.
  virtual std::int16_t State(int vk) = 0;
  // When the last input (a key, a button, the mouse) came, on the clock of the looks' `now`.
  virtual std::uint32_t LastInput() = 0;

 protected:
  ~TKeyboard() = default;
};

class TSwitchChord {
 public:
  // Period of the faster look while the chord is down.
  static constexpr std::uint32_t kSampleMs = 10;
  // A held chord flips again after this many ticks.
  static constexpr int kHoldTicks = 10;
  // A look later than this after the previous one takes no "went down since" report as a tap.
  static constexpr std::uint32_t kFreshMs = 150;
  // How far apart two inputs must be for the system's clock to tell them apart (its steps are
  // up to 16 ms): an input this close to a look may be followed by one with the same time.
  static constexpr std::uint32_t kClockStepMs = 50;

  // The tick's look at the keys at `now` (ms, wrapping); true when the slots are to flip now.
  bool Tick(TKeyboard& keys, std::uint32_t now);
  // The faster look; true when the slots are to flip now.
  bool Sample(TKeyboard& keys, std::uint32_t now);
  // Both keys are down and the chord is being watched: the faster look is needed.
  bool Watching() const { return watching_; }

 private:
  // Starts a look at `now`: whether the previous one was recent enough for its reports.
  bool Look(std::uint32_t now);
  // Whether any input came since the previous look; notes the time of the latest for the next.
  bool InputSince(TKeyboard& keys, std::uint32_t now, bool fresh);
  bool SampleKeys(TKeyboard& keys, std::uint32_t now);
  // The hold has ended (one of the two keys came up): whether it flips now.
  bool Released();

  std::optional<std::uint32_t> lastLook_;
  std::optional<std::uint32_t> lastInput_;  // LastInput at the previous look
  bool inputSettled_ = false;  // that input was old enough at the look that a newer one differs
  bool watching_ = false;
  bool tainted_ = false;    // another key or a button was down during this hold
  bool heldFlips_ = false;  // this hold flipped by being held, so its release does not
};
