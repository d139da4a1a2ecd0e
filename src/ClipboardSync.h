// What the poll knows about the clipboard without opening it. Every change of the clipboard's
// content gets a new sequence number, so a number seen before names a content seen before.
#pragma once

#include <cstdint>
#include <optional>

#include "vcl/Controls.h"

class TClipboardSync {
 public:
  // The clipboard at `seq` holds exactly the text `view` holds now.
  void Remember(std::uint32_t seq, const vcl::TMemo& view) {
    known_ = Known{seq, &view, view.Generation()};
  }
  // Whether the clipboard at `seq` is known to hold `view`'s text: true while neither the
  // clipboard nor that view has changed since Remember. Then there is nothing to capture, and an
  // idle tick costs the same whatever the clipboard holds.
  bool Holds(std::uint32_t seq, const vcl::TMemo& view) const {
    return known_ && known_->seq == seq && known_->view == &view &&
           known_->generation == view.Generation();
  }

  // The content at `seq` is not to be read again: its read gave no text (a cleared clipboard, a
  // picture, a password, or a text its owner does not deliver, whose read can block for
  // seconds), or it is the emptiness left by a switch whose write emptied the clipboard but
  // could not fill it. The next change is read as usual.
  void Skip(std::uint32_t seq) { skip_ = seq; }
  bool Skipped(std::uint32_t seq) const { return skip_ == seq; }

  // Whether a tick has to read the clipboard at `seq` to compare it with `view`.
  bool NeedsRead(std::uint32_t seq, const vcl::TMemo& view) const {
    return !Holds(seq, view) && !Skipped(seq);
  }

 private:
  struct Known {
    std::uint32_t seq;
    const vcl::TMemo* view;
    std::uint64_t generation;
  };
  std::optional<Known> known_;
  std::optional<std::uint32_t> skip_;
};
