// The 88-byte notification block: the first, 32-bit form of NOTIFYICONDATAA, which the tray
// component fills and both platform backends read. Its layout is defined here once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"
#include "platform/platform.h"

namespace plat::nid {

using Block = std::array<std::uint8_t, kNotifyDataSize>;

// Field offsets.
constexpr std::size_t kCbSize = 0, kHWnd = 4, kUID = 8, kUFlags = 12, kCallbackMessage = 16,
                      kHIcon = 20, kSzTip = 24;
// szTip: 63 bytes of text and the zero.
constexpr std::size_t kTipBytes = 64;
static_assert(kSzTip + kTipBytes == kNotifyDataSize);

// uFlags: which of the fields an add or a modify sets.
constexpr std::uint32_t kNifMessage = 1, kNifIcon = 2, kNifTip = 4;

inline std::uint32_t Get32(const Block& b, std::size_t at) { return ReadLe32(b.data() + at); }
inline void Put32(Block& b, std::size_t at, std::uint32_t v) { WriteLe32(b.data() + at, v); }

}  // namespace plat::nid
