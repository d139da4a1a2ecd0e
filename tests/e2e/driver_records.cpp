/*
 * Runs the Win32 test driver under Wine and reads back what it prints. Driver and StartDriver both
 * build the command line as Wine, then the driver's path, then the caller's arguments. Driver
 * waits for the run and splits its stdout into Records through ParseRecords, which
 * DriverResult::Get then searches. The remaining helpers compare window classes, read numbers,
 * convert text between code sets through an iconv descriptor that closes itself, and turn line
 * breaks into CR LF.
 */
#include "driver_records.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

namespace e2e {

// Each non-blank line becomes one Record; the CR of a CR LF line end is dropped first. For
// example, "hwnd=0x10 visible title=a b" gives hwnd "0x10", visible "" and title taken from "a b"
// through records::Unescape.
std::vector<Record> ParseRecords(const std::string& out) {
  std::vector<Record> records;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    Record r;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t space = line.find(' ', pos);
      size_t eq = line.find('=', pos);
      // A bare word has no '=' before its next space, so "visible x=1" stores "visible" as a key
      // with an empty value.
      if (eq == std::string::npos || (space != std::string::npos && space < eq)) {
        size_t end = space == std::string::npos ? line.size() : space;
        r[line.substr(pos, end - pos)] = "";
        pos = end + 1;
        continue;
      }
      std::string key = line.substr(pos, eq - pos);
      // The line's remainder is the value, so nothing after title or text is read as a field.
      if (key == "title" || key == "text") {
        r[key] = records::Unescape(line.substr(eq + 1));
        break;
      }
      size_t end = line.find(' ', eq);
      if (end == std::string::npos) end = line.size();
      // The value stops at the next space; a repeated key keeps its last value.
      r[key] = line.substr(eq + 1, end - eq - 1);
      pos = end + 1;
    }
    records.push_back(std::move(r));
  }
  return records;
}

// The first record that has the key wins, and an absent key cannot be told apart from one with an
// empty value.
std::string DriverResult::Get(const std::string& key) const {
  for (const auto& r : records)
    if (auto it = r.find(key); it != r.end()) return it->second;
  return "";
}

std::string DriverResult::Describe() const {
  std::ostringstream s;
  s << "driver exit " << exitCode << (timedOut ? " (timed out)" : "") << "\nstdout:\n"
    << out << "stderr:\n"
    << err;
  return s.str();
}

namespace {

std::vector<std::string> DriverArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Wine(), QdriverExe()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

DriverResult Driver(const std::vector<std::string>& args, Ms timeout) {
  CommandResult c = RunCommand(DriverArgv(args), timeout);
  DriverResult d;
  d.exitCode = c.exitCode;
  d.timedOut = c.timedOut;
  d.out = c.out;
  d.err = c.err;
  // The raw stdout stays in out next to its parsed records for Describe.
  d.records = ParseRecords(c.out);
  return d;
}

Process StartDriver(const std::vector<std::string>& args) {
  return Process::Start(DriverArgv(args), true);
}

bool SameClass(const std::string& a, const std::string& b) {
  // strcasecmp ignores only ASCII case, so "EDIT" matches "Edit".
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Base 0 reads "0x1A2B" as 6699 and a leading "0" as octal; text that is not a number gives 0.
long long Number(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

namespace {

// An iconv descriptor, closed with this when it was opened.
class Conversion {
 public:
  // iconv_open takes the target code set first, the reverse of this constructor's order.
  Conversion(const char* from, const char* to) : cd_(iconv_open(to, from)) {}
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;
  ~Conversion() {
    if (opened()) iconv_close(cd_);
  }
  bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::optional<std::string> Recode(const std::string& text, const char* from, const char* to) {
  Conversion cd(from, to);
  if (!cd.opened()) {
    ADD_FAILURE() << "this system's iconv cannot convert " << from << " to " << to << ": "
                  << std::strerror(errno);
    return std::nullopt;
  }
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  // The text, then the end of a code set that keeps a state between characters.
  for (bool ending = false;;) {
    char buffer[4096];
    char* at = buffer;
    size_t room = sizeof buffer;
    // After all the text converts, a call with null input writes whatever the code set's state
    // needs in order to end.
    const size_t r = ending ? iconv(cd.get(), nullptr, nullptr, &at, &room)
                            : iconv(cd.get(), &in, &inLeft, &at, &room);
    // errno is saved before append, which could change it.
    const int error = errno;
    out.append(buffer, static_cast<size_t>(at - buffer));
    // E2BIG only means the buffer filled, so the loop keeps what was written and runs again with
    // an empty buffer.
    if (r != static_cast<size_t>(-1)) {
      if (ending) return out;
      ending = true;
    } else if (error != E2BIG) {
      // done counts the bytes consumed, so it points at the first byte that could not be
      // converted.
      const size_t done = text.size() - inLeft;
      ADD_FAILURE() << "not valid " << from << " from byte " << done << " of " << text.size()
                    << " (" << Hex(text.substr(done, 8)) << "...): " << std::strerror(error);
      return std::nullopt;
    }
  }
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb"; an existing "\r\n" becomes "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace e2e
