// What the poll knows about the clipboard without opening it. Every change of the clipboard's
// content gets a new sequence number, so a number seen before names a content seen before: a
// content is read once, and the program's own writes are not read back.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "vcl/Controls.h"

class TClipboardSync {
 public:
  // The content at `seq` has been dealt with: it was read (taken into a slot, or found to be no
  // copy: no text, a secret, undelivered), or the program wrote it itself, or it is the
  // emptiness left by a switch whose write emptied the clipboard but could not fill it. An idle
  // tick costs the same whatever the clipboard holds. A read of an older content that ends after
  // a newer one was dealt with (the program's own write came while it was read) changes nothing:
  // numbers only grow, so only the latest needs keeping.
  void Done(std::uint32_t seq) {
    if (!done_ || static_cast<std::int32_t>(seq - *done_) > 0) done_ = seq;
  }
  // A read of `seq` let the clipboard go while its owner hung: it is left alone until that
  // owner answers (Retry) or the clipboard changes.
  void Retry(std::uint32_t seq) {
    if (done_ == seq) done_.reset();
  }

  // A read of `seq` was started for `view`, the active slot's view when the tick saw it.
  void Reading(std::uint32_t seq, vcl::TMemo& view) { reading_ = Read{seq, &view}; }
  // The read that was started, if one is under way; it ends with this.
  struct Read {
    std::uint32_t seq;
    vcl::TMemo* view;
  };
  std::optional<Read> EndRead() { return std::exchange(reading_, std::nullopt); }

  // Whether a tick has to read the clipboard at `seq`.
  bool NeedsRead(std::uint32_t seq) const { return done_ != seq && !reading_; }

 private:
  std::optional<std::uint32_t> done_;
  std::optional<Read> reading_;
};
