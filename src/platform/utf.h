// UTF-8 and UTF-16, the one conversion between them for the whole program and both backends.
//
// It validates: a byte sequence that is no well-formed UTF-8 (an overlong form, an encoded
// surrogate, a code point above U+10FFFF, a sequence cut short, a byte that starts none) and a
// surrogate without its partner in UTF-16 each become U+FFFD, one for every maximal part of an
// ill-formed sequence, as Unicode recommends and the system's own conversion does. What comes
// out is always well formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::utf {

constexpr char32_t kReplacement = U'\uFFFD';

// A Unicode scalar value: a code point that is no surrogate.
constexpr bool IsScalar(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// One character read from UTF-8: the code point and the bytes it takes. An ill-formed sequence
// reads as kReplacement over its longest beginning that could still have been well formed, and
// at least one byte, so that reading on from there never skips the start of a good character.
struct Decoded {
  char32_t code = kReplacement;
  std::size_t length = 1;
};

// The character that starts at `at` (< s.size()).
constexpr Decoded DecodeUtf8(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  // The lead byte gives the length, and the range the second byte must lie in: that range
  // leaves out the overlong forms, the surrogates and everything above U+10FFFF.
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};  // a continuation byte, C0, C1 or F5 to FF: no character starts here
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= s.size()) return {kReplacement, k};
    const std::uint8_t next = byte(at + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
      return {kReplacement, k};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// Appends a code point as UTF-8; one that is no scalar value is written as U+FFFD.
inline void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const Decoded d = DecodeUtf8(utf8, at);
    at += d.length;
    if (d.code < 0x10000) {
      out += static_cast<char16_t>(d.code);
    } else {
      out += static_cast<char16_t>(0xD800 + ((d.code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((d.code - 0x10000) & 0x3FF));
    }
  }
  return out;
}

inline std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    const char16_t unit = utf16[at];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && at + 1 < utf16.size() && utf16[at + 1] >= 0xDC00 && utf16[at + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (utf16[at + 1] - 0xDC00));
      ++at;
    } else {
      AppendUtf8(out, unit);  // a surrogate on its own is no scalar value: U+FFFD
    }
  }
  return out;
}

}  // namespace plat::utf
