// The two slots, A and B, as a value.
#pragma once

#include <cstdint>

enum class Slot : std::uint8_t { A, B };
constexpr Slot Other(Slot s) { return s == Slot::A ? Slot::B : Slot::A; }
// The marker's text for a slot.
constexpr const char* MarkerOf(Slot s) { return s == Slot::A ? "A" : "B"; }
