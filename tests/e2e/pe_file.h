// A Windows program file (PE) read as the tests check it: its machine, format and subsystem, and
// the DLLs it imports.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace e2e {

// The DLLs every Windows has: a program that imports any other does not start on a bare system.
inline const std::set<std::string>& WindowsDlls() {
  static const std::set<std::string> dlls = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                             "shell32.dll", "advapi32.dll", "msvcrt.dll"};
  return dlls;
}

struct PeFile {
  std::string bytes;

  std::uint32_t U16(std::size_t at) const {
    return static_cast<unsigned char>(bytes.at(at)) |
           static_cast<unsigned char>(bytes.at(at + 1)) << 8;
  }
  std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }

  // "MZ", then "PE\0\0" where the DOS header says.
  bool Valid() const {
    return bytes.size() >= 0x40 && U16(0) == 0x5A4D && Pe() + 24 <= bytes.size() &&
           U32(Pe()) == 0x00004550;
  }
  std::size_t Pe() const { return U32(0x3C); }
  std::size_t Optional() const { return Pe() + 24; }

  std::uint32_t Machine() const { return U16(Pe() + 4); }      // 0x014C: i386
  std::uint32_t Magic() const { return U16(Optional()); }      // 0x010B: PE32, not PE32+
  std::uint32_t Subsystem() const { return U16(Optional() + 68); }  // 2: Windows GUI

  // File offset of a relative virtual address, through the section table.
  std::size_t Offset(std::uint32_t rva) const {
    std::size_t sections = Optional() + U16(Pe() + 20);
    for (std::uint32_t i = 0; i < U16(Pe() + 6); ++i) {
      std::size_t s = sections + 40 * i;
      std::uint32_t va = U32(s + 12), size = std::max(U32(s + 8), U32(s + 16));
      if (rva >= va && rva < va + size) return rva - va + U32(s + 20);
    }
    throw std::out_of_range("address outside every section");
  }

  // Where data directory `i` of a PE32 file starts (1: imports, 2: resources); 0 when absent.
  std::uint32_t Directory(int i) const { return U32(Optional() + 96 + 8 * i); }

  std::set<std::string> ImportedDlls() const {
    std::set<std::string> dlls;
    for (std::size_t d = Offset(Directory(1)); U32(d + 12) != 0; d += 20) {
      std::string name;
      for (std::size_t at = Offset(U32(d + 12)); bytes.at(at); ++at)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[at])));
      dlls.insert(name);
    }
    return dlls;
  }
};

}  // namespace e2e
