// The switch chord: Ctrl and Shift on their own, read by polling the system-wide key state.
//
// Ctrl and Shift together with any other key or a mouse button is another application's
// shortcut (select a word, paste as plain text, redo, a click that extends a selection), and the
// chord stays out of it. Nobody can know at the press whether another key will follow, so a bare
// chord flips when it is let go (when the first of Ctrl and Shift comes up), and one held for a
// second flips once a second while it is held, and not again at the release.
//
// Nothing is consumed and no hook is set: the 100 ms tick looks at Ctrl and Shift as it always
// did, and other keys are looked at only while both are down, by a faster look (Sample) that runs
// only then, so that a key tapped between two looks is still noticed and the release is seen at
// once.
#pragma once

#include <cstdint>

#include "ProcessState.h"
#include "platform/platform.h"

class TSwitchChord {
 public:
  // Period of the faster look while the chord is down.
  static constexpr std::uint32_t kSampleMs = 10;
  // A held chord flips again after this many ticks.
  static constexpr int kHoldTicks = 10;

  // The tick's look at the keys; true when the slots are to flip now. Queries Ctrl first, and
  // Shift only when Ctrl reads non-zero, as long as the chord is not down.
  bool Tick(plat::Platform& p);
  // The faster look; true when the slots are to flip now.
  bool Sample(plat::Platform& p);
  // Both keys are down and the chord is being watched: the faster look is needed.
  bool Watching() const { return watching_; }
  // Forgets a chord being watched, as at the start of a process.
  void Reset() { *this = TSwitchChord(); }

 private:
  // The hold has ended (one of the two keys came up): whether it flips now.
  bool Released();

  bool watching_ = false;
  bool tainted_ = false;    // another key or a button was down during this hold
  bool heldFlips_ = false;  // this hold flipped by being held, so its release does not
};
