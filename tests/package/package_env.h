// Where the package tests find what they test, and how they read the test driver's named values.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace pkg {

// Where scripts/package.sh wrote the packages (the host build's QUINTORB_PACKAGE_DIR).
inline std::string PackageDir() { return QUINTORB_PACKAGE_DIR; }
inline std::string ZipPath() {
  return PackageDir() + "/Quintorb-" QUINTORB_VERSION "-win32.zip";
}
inline std::string ShippedSetupPath() {
  return PackageDir() + "/Quintorb-" QUINTORB_VERSION "-setup.exe";
}
// The installer the Wine tests run: the shipped one, or on a machine that cannot run 32-bit
// code a 64-bit one made by the same script around the 64-bit build (scripts/test.sh says so).
inline std::string SetupExe() { return e2e::EnvOr("QUINTORB_SETUP_EXE", ShippedSetupPath()); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The "field=<name> text=<value>" records of a driver's answer, by name.
inline std::map<std::string, std::string> Fields(const e2e::DriverResult& r) {
  std::map<std::string, std::string> fields;
  for (const auto& rec : r.records)
    if (rec.count("field")) fields[rec.at("field")] = rec.count("text") ? rec.at("text") : "";
  return fields;
}

}  // namespace pkg
