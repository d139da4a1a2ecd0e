// Counts the iconv descriptors a test program opens and closes: its own iconv_open and
// iconv_close stand in front of the C library's. Include it in one file of the program only
// (it defines the two functions), and link the program with the dl library.
#pragma once

#include <dlfcn.h>
#include <iconv.h>

namespace iconv_count {
inline int opened = 0, closed = 0;

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace iconv_count

extern "C" iconv_t iconv_open(const char* to, const char* from) {
  static const auto real =
      iconv_count::Real<iconv_t (*)(const char*, const char*)>("iconv_open");
  const iconv_t cd = real(to, from);
  if (cd != reinterpret_cast<iconv_t>(-1)) ++iconv_count::opened;
  return cd;
}

extern "C" int iconv_close(iconv_t cd) {
  static const auto real = iconv_count::Real<int (*)(iconv_t)>("iconv_close");
  ++iconv_count::closed;
  return real(cd);
}
