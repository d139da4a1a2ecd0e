/*
 * Shared helpers for the driver's commands: wide text to UTF-8, one record printed and flushed at
 * once, hex formatting of numbers and pointers, and parsers for command-line words. Each parser
 * returns false on bad input, and the caller then reports bad usage.
 */
#include "qdriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace qdriver {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call, with no buffer, returns the byte count needed, and the second fills the
  // string. Empty input returns early before this.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Hex32(unsigned long v) {
  char buf[16];
  // Pads to eight digits, so 0xABCD prints as 0x0000ABCD.
  std::snprintf(buf, sizeof buf, "0x%08lX", v);
  return buf;
}

std::string HexPtr(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}

bool ParseU64(const wchar_t* s, unsigned long long& v) {
  wchar_t* end = nullptr;
  // Base 0 takes decimal, 0x hex and leading-0 octal. The end check rejects "" and trailing junk
  // such as "12x".
  v = std::wcstoull(s, &end, 0);
  return end != s && *end == L'\0';
}

bool ParseI64(const wchar_t* s, long long& v) {
  wchar_t* end = nullptr;
  v = std::wcstoll(s, &end, 0);
  return end != s && *end == L'\0';
}

bool ParseHwnd(const wchar_t* s, HWND& h) {
  unsigned long long v = 0;
  if (!ParseU64(s, v)) return false;
  h = reinterpret_cast<HWND>(static_cast<uintptr_t>(v));
  return true;
}

bool ParseHex(const wchar_t* s, std::string& bytes) {
  auto nibble = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  size_t n = std::wcslen(s);
  // An odd length cannot form whole bytes. An empty string yields no bytes and true.
  if (n % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < n; i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For example, "4a" gives 4*16+10 = 74.
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool ParseUtf8Hex(const wchar_t* s, std::wstring& text) {
  std::string bytes;
  if (!ParseHex(s, bytes)) return false;
  text.clear();
  if (bytes.empty()) return true;
  // With MB_ERR_INVALID_CHARS, invalid UTF-8 returns 0 and is rejected here.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                              static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  text.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return true;
}

std::wstring WindowsPath(const std::wstring& p) {
  // For example, "/tmp/a" becomes "Z:\tmp\a".
  if (p.empty() || p[0] != L'/') return p;
  std::wstring w = L"Z:" + p;
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

}  // namespace qdriver
