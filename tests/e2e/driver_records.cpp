#include "driver_records.h"

#include <strings.h>

#include <cstdlib>
#include <sstream>

namespace e2e {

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
      if (eq == std::string::npos || (space != std::string::npos && space < eq)) {
        size_t end = space == std::string::npos ? line.size() : space;
        r[line.substr(pos, end - pos)] = "";
        pos = end + 1;
        continue;
      }
      std::string key = line.substr(pos, eq - pos);
      if (key == "title" || key == "text") {
        r[key] = records::Unescape(line.substr(eq + 1));
        break;
      }
      size_t end = line.find(' ', eq);
      if (end == std::string::npos) end = line.size();
      r[key] = line.substr(eq + 1, end - eq - 1);
      pos = end + 1;
    }
    records.push_back(std::move(r));
  }
  return records;
}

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
  d.records = ParseRecords(c.out);
  return d;
}

Process StartDriver(const std::vector<std::string>& args) {
  return Process::Start(DriverArgv(args), true);
}

bool SameClass(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

long long Number(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 0); }

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace e2e
