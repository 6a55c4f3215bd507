// The built programs start and end with the right codes.
#include <gtest/gtest.h>

#include "support/programs.h"

namespace {

using zel::test::runProgram;
using zel::test::toolPath;

TEST(Programs, ModuleWithoutArchiveEndsCleanly) {
    EXPECT_EQ(runProgram(toolPath("zelsfx"), {"/s"}).exitCode, 0);
}

TEST(Programs, PackerPrintsUsage) {
    auto r = runProgram(toolPath("zelpak"), {});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << r.output;
    EXPECT_NE(runProgram(toolPath("zelpak"), {"nonsense"}).exitCode, 0);
}

}  // namespace
