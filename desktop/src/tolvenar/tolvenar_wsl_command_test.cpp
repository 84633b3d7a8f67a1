/*
 * Checks that a bad folder path yields an error and no command, then runs two built commands for
 * real: one shows that script and folder arrive intact, the other that the runner's limit ends a
 * long script.
 */
#include "tolvenar/tolvenar_wsl_command.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(TolvenarWslCommand, AFolderThatIsNotUtf8BuildsNothing) {
    // The bytes 0xff and 0xfe never occur in UTF-8, so the path check fails whether or not the
    // folder exists.
    const auto command = build_wsl_sh_command(fs::path("/tmp/pilote-\xff\xfe"), "true");
    EXPECT_EQ(command.error(), "Chemin du pilote Tolvenar non UTF-8.");
}

// The script reaches the shell as one argument, quotes and lines included,
// and runs in the folder.
TEST(TolvenarWslCommand, TheScriptRunsWholeInTheFolder) {
    test::TempAppDir dir;
    // The space and the accented letter would show a path that is split or re-encoded on its way
    // to the shell.
    const fs::path folder = dir.root() / "espace é";
    fs::create_directory(folder);
    const std::string script = "printf '%s\\n' \"$(pwd)\"\n"
                               "echo 'single \"double\"' > out.txt\n";
    auto command = build_wsl_sh_command(folder, script);
    ASSERT_TRUE(command);
    const auto output = run_process_with_timeout(*command, 5s, "test Tolvenar");
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->exit_code, 0);
    // Links in the temporary path are resolved first, so the expected text is the folder's real
    // path.
    EXPECT_EQ(output->stdout_bytes, fs::canonical(folder).string() + "\n");
    EXPECT_EQ(test::read_text_file(folder / "out.txt"), "single \"double\"\n");
}

TEST(TolvenarWslCommand, TheRunnersLimitEndsALongScript) {
    test::TempAppDir dir;
    auto command = build_wsl_sh_command(dir.root(), "sleep 30");
    ASSERT_TRUE(command);
    const auto output = run_process_with_timeout(*command, 300ms, "test Tolvenar");
    ASSERT_TRUE(output);
    // Reaching the limit is reported as a flag on a successful result, not as an error, hence the
    // assertion on the output first.
    EXPECT_TRUE(output->timed_out);
}

} // namespace
} // namespace kelvanor
