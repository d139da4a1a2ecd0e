// The Win32 test driver (qdriver.exe) run under Wine from the host, and what it prints read
// back: its "key=value" records, its numbers and the forms it takes texts in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/records.h"
#include "environment.h"
#include "process.h"

namespace e2e {

// One line of driver output: "key=value key=value ...". A `title` or `text` field runs to the
// end of the line (it may contain spaces); a word without '=' becomes a key with an empty value.
using Record = std::map<std::string, std::string>;
std::vector<Record> ParseRecords(const std::string& out);

struct DriverResult {
  int exitCode = -1;
  bool timedOut = false;
  std::string out, err;
  std::vector<Record> records;
  bool ok() const { return exitCode == 0; }
  // Value of `key` in the first record that has it, or "" when none has.
  std::string Get(const std::string& key) const;
  // Everything, for failure messages.
  std::string Describe() const;
};

// `wine qdriver.exe args...`
DriverResult Driver(const std::vector<std::string>& args, Ms timeout = Scaled(60s));
// The same, left running in the background with its output captured.
Process StartDriver(const std::vector<std::string>& args);

// Window class names compare without regard to case, as Windows compares them: the system's
// control classes report themselves as "Edit", "Button", "Static".
bool SameClass(const std::string& a, const std::string& b);

// Numbers as the driver prints them ("0x1A2B" or decimal).
long long Number(const std::string& s);

// Bytes as lower-case hex, as the driver takes and prints clipboard contents.
using records::Hex;

// `text` from one code set to another, as iconv names them ("UTF-8", "UTF-16LE", "CP932"), or
// nothing, with the test failed saying why: a code set this system's iconv does not have, or
// text not valid in `from`.
std::optional<std::string> Recode(const std::string& text, const char* from, const char* to);

// Text with each line break made CR LF, as Windows keeps text in controls and files.
std::string WithCrLf(const std::string& text);

}  // namespace e2e
