// The built programs start and end with the right codes.
#include <gtest/gtest.h>

#include "support/programs.h"

namespace {

using zel::test::runProgram;
using zel::test::toolPath;

TEST(Programs, PackerPrintsUsage) {
    auto r = runProgram(toolPath("zelpak"), {"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Usage"), std::string::npos) << r.output;
    // Without a command, or with an unknown one: usage and a command-line error.
    EXPECT_EQ(runProgram(toolPath("zelpak"), {}).exitCode, 7);
    EXPECT_EQ(runProgram(toolPath("zelpak"), {"nonsense"}).exitCode, 7);
}

}  // namespace
