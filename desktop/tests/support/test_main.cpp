// The tests' main: GoogleTest's own, plus one line that CTest reads to show
// a run whose every test passed but some were skipped as skipped rather than
// passed. gtest's "[  SKIPPED ]" lines cannot serve: they come before the
// failures, and CTest lets a skip mark win over the exit status, so a run
// that skipped one test and failed another would read as skipped.
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const int skipped = ::testing::UnitTest::GetInstance()->skipped_test_count();
    if (status == 0 && skipped > 0) {
        std::printf("kelvanor-tests: %d skipped, none failed\n", skipped);
        std::fflush(stdout);
    }
    return status;
}
