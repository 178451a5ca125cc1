// Every exit status a started program can end the run with, end to end
// through launcher-a and COBLIB.DLE: a module's result above 255 ends the
// run with 255, never with its low byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

TEST(ExitStatus, OfAStartedModuleFrom0To300) {
    Folder folder;
    lay_out(folder, "EXITWITH");
    folder.copy(FIXTURE_MODULE, "EXITWITH.GNT");
    for (int value = 0; value <= 300; ++value) {
        const Outcome outcome =
            launch_a(folder, {}, {"PATH=/nonexistent", "EXIT_WITH=" + std::to_string(value)});
        EXPECT_EQ(outcome.out, "") << value;
        EXPECT_EQ(outcome.err, "") << value;
        EXPECT_EQ(outcome.status, std::min(value, 255)) << value;
    }
}

TEST(ExitStatus, OfAStartedExecutableFrom0To255) {
    Folder folder;
    lay_out(folder, "EXITWITH");
    folder.write("EXITWITH.GNT", "#!/bin/sh\nexit \"$1\"\n", true);
    for (int value = 0; value <= 255; ++value) {
        const Outcome outcome = launch_a(folder, {std::to_string(value)});
        EXPECT_EQ(outcome.out, "") << value;
        EXPECT_EQ(outcome.err, "") << value;
        EXPECT_EQ(outcome.status, value) << value;
    }
}

}  // namespace
}  // namespace e2e
