// The shipped program as a file: a 32-bit Windows GUI executable that needs no DLL beyond those
// Windows ships. It runs no Wine, so it also checks the 32-bit build on machines that cannot
// execute 32-bit code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"
#include "pe_file.h"

namespace {

TEST(ExeFormat, ThirtyTwoBitGuiProgramNeedingOnlyWindowsDlls) {
  const e2e::Program exe =
      e2e::BuiltProgram("Quintorb", QUINTORB_SHIPPED_BUILD, "QUINTORB_SHIPPED_BUILD");
  if (!exe.missing.empty()) FAIL() << exe.missing;
  std::ifstream in(exe.path, std::ios::binary);
  e2e::PeFile pe{{std::istreambuf_iterator<char>(in), {}}};
  ASSERT_TRUE(pe.Valid()) << exe.path << " is not a Windows program file";
  EXPECT_EQ(pe.Machine(), 0x014Cu);   // i386
  EXPECT_EQ(pe.Magic(), 0x010Bu);     // PE32, not PE32+
  EXPECT_EQ(pe.Subsystem(), 2u);      // Windows GUI subsystem
  for (const std::string& dll : pe.ImportedDlls())
    EXPECT_TRUE(e2e::WindowsDlls().count(dll)) << dll << " is not a DLL that Windows ships";
  // The icon resource is there: the resource directory is not empty.
  EXPECT_NE(pe.Directory(2), 0u);
}

}  // namespace
