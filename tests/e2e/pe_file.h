// A Windows program file (PE) read as the tests check it: its machine, format and subsystem, the
// DLLs it imports, and the defences it asks the loader for and carries in its code.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

// The DLLs every Windows has: a program that imports any other does not start on a bare system.
inline const std::set<std::string>& WindowsDlls() {
  static const std::set<std::string> dlls = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                             "shell32.dll", "advapi32.dll", "msvcrt.dll"};
  return dlls;
}

// Bits of the optional header's DllCharacteristics.
constexpr std::uint32_t kHighEntropyVa = 0x0020;  // ASLR over the whole 64-bit address space
constexpr std::uint32_t kDynamicBase = 0x0040;    // the loader may place the image anywhere
constexpr std::uint32_t kNxCompat = 0x0100;       // data pages are not executable

struct PeFile {
  std::string bytes;

  std::uint32_t U8(std::size_t at) const { return static_cast<unsigned char>(bytes.at(at)); }
  std::uint32_t U16(std::size_t at) const { return U8(at) | U8(at + 1) << 8; }
  std::uint32_t U32(std::size_t at) const { return U16(at) | U16(at + 2) << 16; }

  // "MZ", then "PE\0\0" where the DOS header says.
  bool Valid() const {
    return bytes.size() >= 0x40 && U16(0) == 0x5A4D && Pe() + 24 <= bytes.size() &&
           U32(Pe()) == 0x00004550;
  }
  std::size_t Pe() const { return U32(0x3C); }
  std::size_t Optional() const { return Pe() + 24; }

  std::uint32_t Machine() const { return U16(Pe() + 4); }      // 0x014C: i386, 0x8664: x86-64
  std::uint32_t Magic() const { return U16(Optional()); }      // 0x010B: PE32, 0x020B: PE32+
  bool Wide() const { return Magic() == 0x020B; }               // 64-bit addresses
  std::uint32_t Subsystem() const { return U16(Optional() + 68); }  // 2: Windows GUI
  std::uint32_t DllCharacteristics() const { return U16(Optional() + 70); }

  // A section's place in memory (relative to the image's base) and in the file.
  struct Section {
    std::uint32_t va, size, raw, rawSize, flags;
    bool Executable() const { return flags & 0x20000000; }
  };
  std::vector<Section> Sections() const {
    std::vector<Section> sections;
    std::size_t table = Optional() + U16(Pe() + 20);
    for (std::uint32_t i = 0; i < U16(Pe() + 6); ++i) {
      std::size_t s = table + 40 * i;
      sections.push_back({U32(s + 12), std::max(U32(s + 8), U32(s + 16)), U32(s + 20),
                          U32(s + 16), U32(s + 36)});
    }
    return sections;
  }

  // File offset of a relative virtual address, through the section table.
  std::size_t Offset(std::uint32_t rva) const {
    for (const Section& s : Sections())
      if (rva >= s.va && rva < s.va + s.size) return rva - s.va + s.raw;
    throw std::out_of_range("address outside every section");
  }

  // Data directory `i` (1: imports, 2: resources, 5: base relocations): where it starts and its
  // size in bytes; 0 when absent. The directories follow the fields of the optional header,
  // which are longer in a PE32+ file.
  std::size_t DirectoryEntry(int i) const { return Optional() + (Wide() ? 112 : 96) + 8 * i; }
  std::uint32_t Directory(int i) const { return U32(DirectoryEntry(i)); }
  std::uint32_t DirectorySize(int i) const { return U32(DirectoryEntry(i) + 4); }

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

  // How many places the loader patches when it moves the image: the base relocations of this
  // machine's pointers (type 3: 32-bit, 10: 64-bit), not counting the padding entries. Without
  // them a loader cannot move the image, whatever DllCharacteristics says.
  std::size_t Relocations() const {
    std::size_t count = 0;
    if (Directory(5) == 0) return count;
    const std::size_t start = Offset(Directory(5)), end = start + DirectorySize(5);
    for (std::size_t block = start; block + 8 <= end;) {
      const std::uint32_t size = U32(block + 4);
      if (size < 8 || block + size > end) throw std::out_of_range("broken relocation block");
      for (std::size_t e = block + 8; e + 2 <= block + size; e += 2)
        if (U16(e) >> 12 == (Wide() ? 10u : 3u)) ++count;
      block += size;
    }
    return count;
  }

  // The stack protector's checks in the code. Before a protected function returns, it subtracts
  // the process's guard value from the copy it saved in its frame and, when they differ, jumps
  // to a call of the failure handler, which ends the process:
  //   i386:   sub r32, [guard]          jne fail   ...   fail: call handler
  //   x86-64: sub r64, [r64 (&guard)]   jne fail   ...   fail: call handler
  // Counts such checks by the function they call and returns the largest count: the number of
  // functions checked by one handler, 0 in a program built without the protector.
  std::size_t StackGuardChecks() const {
    std::map<std::uint32_t, std::size_t> byHandler;
    for (const Section& s : Sections()) {
      if (!s.Executable()) continue;
      const std::size_t end = std::min<std::size_t>(s.raw + s.rawSize, bytes.size());
      auto rva = [&](std::size_t at) { return static_cast<std::uint32_t>(at - s.raw + s.va); };
      auto i32 = [&](std::size_t at) { return static_cast<std::int32_t>(U32(at)); };
      for (std::size_t at = s.raw; at + 16 <= end; ++at) {
        std::size_t jump = 0;  // where the jne after a subtraction would start
        if (!Wide()) {
          // 2B /r with a 32-bit absolute address as the operand
          if (U8(at) == 0x2B && (U8(at + 1) & 0xC7) == 0x05) jump = at + 6;
        } else if ((U8(at) & 0xF8) == 0x48 && U8(at + 1) == 0x2B && U8(at + 2) >> 6 == 0) {
          // REX.W 2B /r with a register (no index, no displacement) as the operand's address
          const std::uint32_t rm = U8(at + 2) & 7;
          if (rm != 4 && rm != 5) jump = at + 3;
        }
        if (jump == 0) continue;
        std::int64_t target;
        if (U8(jump) == 0x75)
          target = static_cast<std::int64_t>(jump) + 2 + static_cast<std::int8_t>(U8(jump + 1));
        else if (U8(jump) == 0x0F && U8(jump + 1) == 0x85)
          target = static_cast<std::int64_t>(jump) + 6 + i32(jump + 2);
        else
          continue;
        if (target < static_cast<std::int64_t>(s.raw) ||
            target + 5 > static_cast<std::int64_t>(end))
          continue;
        const auto call = static_cast<std::size_t>(target);
        if (U8(call) == 0xE8) ++byHandler[rva(call) + 5 + i32(call + 1)];
      }
    }
    std::size_t most = 0;
    for (const auto& [handler, checks] : byHandler) most = std::max(most, checks);
    return most;
  }
};

}  // namespace e2e
