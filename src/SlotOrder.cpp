#include "SlotOrder.h"

#include <utility>

void TSlotOrder::Ticked(TKeyboard& keys, std::uint32_t now, Slot active) {
  if (chord_.Tick(keys, now)) FlipAsked(active);
  held_ = false;
}

void TSlotOrder::KeysSampled(TKeyboard& keys, std::uint32_t now, Slot active) {
  if (chord_.Sample(keys, now)) FlipAsked(active);
}

void TSlotOrder::FlipAsked(Slot active) {
  const bool waiting = wanted_ && *wanted_ != active;
  wanted_ = waiting ? active : Other(active);
}

void TSlotOrder::Done(std::uint32_t seq) {
  // Numbers only grow (wrapping after 2^32): only the latest content needs keeping.
  if (!done_ || static_cast<std::int32_t>(seq - *done_) > 0) done_ = seq;
}

void TSlotOrder::Wrote(std::uint32_t seq) { Done(seq); }

std::optional<Slot> TSlotOrder::ReadEnded(std::uint32_t seq, plat::ClipRead status) {
  if (status == plat::ClipRead::OwnerAnswered) {
    if (done_ == seq) done_.reset();
    return std::nullopt;
  }
  const std::optional<Reading> read = std::exchange(reading_, std::nullopt);
  if (status == plat::ClipRead::CannotOpen) {
    held_ = true;  // held for a moment: the next look tries again
    return std::nullopt;
  }
  // An answer with no read under way (the clipboard was written meanwhile) takes nothing.
  if (!read) return std::nullopt;
  // The reader may have found a newer content than the one seen; no switch can have come since
  // the read began, so it belongs to the same slot.
  Done(seq);
  if (status != plat::ClipRead::Ok) return std::nullopt;  // no copy, or no memory to take it
  return read->slot;
}

TSlotOrder::Step TSlotOrder::Next(std::uint32_t seq, Slot active) const {
  if (reading_ || held_) return Step::Wait;
  if (done_ != seq) return Step::Read;
  if (wanted_ && *wanted_ != active) return Step::Switch;
  return Step::Wait;
}
