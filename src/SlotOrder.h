// The order of what happens between the clipboard, the keys and the slots.
//
// Copies, reads, flips and writes come in any order, and faster than the program looks. This
// object decides from the events alone (no window, no system call) what belongs where and what
// may happen next, so that everything is taken in the order it happened:
// - every content the clipboard took is read once, into the slot that was active when it came;
//   the program's own writes are not read back;
// - a flip (the chord or a click on the inactive view) writes only once every content the
//   clipboard took before it has been taken: one no look has seen yet, one being read, one whose
//   writer still holds the clipboard. A content that gives no text (none, a secret, one its
//   owner does not deliver or hangs on) ends its read at once or at the reader's guard, and
//   holds the flip no longer;
// - a read of the clipboard and a switch's write are never under way together, so the active
//   slot cannot change while a content is read for it;
// - the keys' reports count only as fresh as the chord can vouch for (SwitchChord.h).
// The form feeds it the events and does what Next says.
#pragma once

#include <cstdint>
#include <optional>

#include "Slot.h"
#include "SwitchChord.h"
#include "platform/platform.h"

class TSlotOrder {
 public:
  enum class Step : std::uint8_t {
    Wait,    // nothing now: a read is under way, or the clipboard is held until the next look
    Read,    // start reading the clipboard's content (ReadStarted, or ReadRefused)
    Switch,  // make Wanted() active: its write, then the tray, the colours, the marker
  };

  // --- what happened -----------------------------------------------------------------------
  // The periodic tick at `now` (ms): the keys are looked at, and the clipboard may be tried
  // again if it was held.
  void Ticked(TKeyboard& keys, std::uint32_t now, Slot active);
  // The faster look at the keys while the chord is down.
  void KeysSampled(TKeyboard& keys, std::uint32_t now, Slot active);
  // The system says the clipboard's content changed (or its holder let it go).
  void ClipboardChanged() { held_ = false; }
  // The chord asks for the other slot: a flip that waits is taken back instead.
  void FlipAsked(Slot active);
  // A click on a view asks for its slot.
  void SwitchAsked(Slot to) { wanted_ = to; }
  // A read of the content at `seq` was started, for the active slot.
  void ReadStarted(std::uint32_t seq, Slot active) { reading_ = Reading{seq, active}; }
  // A read could not be started, or a switch's write found the clipboard held: both are tried
  // again at the next look.
  void ReadRefused() { held_ = true; }
  void WriteRefused() { held_ = true; }
  // A read has ended with `status` at `seq`: the slot its text goes into, when it is a text to
  // take. A late answer of an owner that hung (OwnerAnswered) ends no read: its content is read
  // again.
  std::optional<Slot> ReadEnded(std::uint32_t seq, plat::ClipRead status);
  // The program itself has put the content at `seq` on the clipboard (a switch's write, or the
  // emptiness a failed one left): nothing to read there.
  void Wrote(std::uint32_t seq);
  // A switch failed with an error the user is shown: it is not tried again behind their back.
  void SwitchDropped() { wanted_.reset(); }

  // --- what to do --------------------------------------------------------------------------
  // With the clipboard at `seq` and `active` named by the marker.
  Step Next(std::uint32_t seq, Slot active) const;
  // The slot a switch is to make active.
  Slot Wanted() const { return wanted_.value_or(Slot::A); }
  // The chord is down: the faster look is needed.
  bool WatchingKeys() const { return chord_.Watching(); }

 private:
  struct Reading {
    std::uint32_t seq;
    Slot slot;
  };
  void Done(std::uint32_t seq);

  TSwitchChord chord_;
  std::optional<std::uint32_t> done_;  // the latest content dealt with
  std::optional<Reading> reading_;     // the read under way
  std::optional<Slot> wanted_;         // the slot a switch is to make active
  bool held_ = false;                  // the clipboard was held: wait for the next look
};
