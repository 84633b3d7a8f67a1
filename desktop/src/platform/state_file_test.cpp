/*
 * Drives the writing, reading, locking and clearing of small state files on a real file system,
 * and provokes trouble with planted links, folders, pipes, killed child processes and competing
 * threads. Each test works in a TempAppDir of its own and checks results partly through the
 * functions under test and partly by plain reads of the folder, since a load may itself move or
 * delete helper files. Those helpers sit beside the file, as path plus ".tmp", ".bak" or ".lock",
 * or as a dotted name with sixteen hex digits. Where order matters between processes, a byte
 * through a pipe or a waitpid fixes it.
 */
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include "core/json_reader.hpp"
#include "support/temp_app_dir.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempAppDir;
using test::write_text_file;

// 16 MiB, far above anything written here (the largest document has about 48 KiB of padding), so a
// refusal for size comes only from the tests that pass their own limit of 10 or 100 bytes.
constexpr std::size_t kCap = 16 * 1024 * 1024;

fs::path sibling(const fs::path& p, const char* suffix) {
    // Appends to the whole name instead of swapping the extension: "s.json" with ".bak" gives
    // "s.json.bak", not "s.bak". An empty suffix gives the path itself, which the loops over
    // suffixes use for the main file.
    return p.string() + suffix;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so a regular file and a folder can both be compared with a plain octal mode. stat follows
    // links, so for a link this is the mode of its target.
    return st.st_mode & 07777;
}

// The result has two layers: the outer one is a read that failed, the inner one a file that is
// absent. Both checks are non-fatal and the text falls back to "", so the caller still goes on to
// its own comparison.
std::string read_present(const fs::path& p) {
    auto content = read_state_file(p, kCap);
    // The streamed text is evaluated only when the expectation fails, so error() is not asked of a
    // result that holds a value.
    EXPECT_TRUE(content.has_value()) << content.error().message();
    EXPECT_TRUE(content.value_or(std::nullopt).has_value());
    return content.value_or(std::nullopt).value_or("");
}

TEST(SafeWrite, ReplacesContentAndLeavesNoHelperFiles) {
    TempAppDir dir;
    const fs::path file = dir.root() / "state.json";
    ASSERT_TRUE(safe_write_file(file, "{\"v\":1}"));
    // The first write had nothing to replace. This one has old content to keep while it works, so
    // it is the one that could leave a backup behind.
    ASSERT_TRUE(safe_write_file(file, "{\"v\":2}"));
    EXPECT_EQ(read_present(file), "{\"v\":2}");
    EXPECT_FALSE(fs::exists(sibling(file, ".tmp")));
    EXPECT_FALSE(fs::exists(sibling(file, ".bak")));
    // 0077 without 0044 is 0033: group and others may be able to read, depending on the umask, but
    // must not write or execute. 0644 passes, while 0664 leaves 0020 and fails.
    EXPECT_EQ(mode_of(file) & 0077 & ~0044, 0u);

    const fs::path secret = dir.root() / "token";
    ASSERT_TRUE(safe_write_file(secret, "s1", FileSecrecy::secret));
    // Written twice because the second save replaces an existing file, and the narrow mode has to
    // hold after that as well.
    ASSERT_TRUE(safe_write_file(secret, "s2", FileSecrecy::secret));
    EXPECT_EQ(mode_of(secret), 0600u);
    EXPECT_EQ(read_present(secret), "s2");
}

TEST(SafeWrite, NeverWritesThroughLinks) {
    TempAppDir dir;
    const fs::path outside = dir.root() / "outside.txt";
    write_text_file(outside, "untouched");

    // A link planted as the temporary file is removed, not written through.
    const fs::path file = dir.root() / "a.json";
    fs::create_symlink(outside, sibling(file, ".tmp"));
    ASSERT_TRUE(safe_write_file(file, "new", FileSecrecy::secret));
    EXPECT_EQ(read_text_file(outside), "untouched");
    EXPECT_EQ(read_present(file), "new");

    // A link in place of the file itself is replaced, and reading it refuses.
    const fs::path linked = dir.root() / "b.json";
    fs::create_symlink(outside, linked);
    auto through_link = read_state_file(linked, kCap);
    ASSERT_FALSE(through_link.has_value());
    // The target is an ordinary readable file, so the refusal concerns the link itself. This code
    // is ELOOP, which open reports for a link in the last place under O_NOFOLLOW.
    EXPECT_EQ(through_link.error(), std::errc::too_many_symbolic_link_levels);
    ASSERT_TRUE(safe_write_file(linked, "mine"));
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(read_text_file(outside), "untouched");
}

TEST(ReadStateFile, AbsentAndRestoredFromBackup) {
    TempAppDir dir;
    const fs::path file = dir.root() / "s.json";
    auto absent = read_state_file(file, kCap);
    ASSERT_TRUE(absent.has_value());
    // Absence is a success with an empty optional, which lets a caller start afresh without
    // mistaking a real read error for a missing file.
    EXPECT_FALSE(absent->has_value());

    // What an interrupted write can leave: the old content as the backup only.
    write_text_file(sibling(file, ".bak"), "old");
    write_text_file(sibling(file, ".tmp"), "half");
    EXPECT_EQ(read_present(file), "old");
    // A plain read, to show that the load really moved the backup to the main name and did not
    // just return its text. The "half" in the temporary must not be picked up as content.
    EXPECT_EQ(read_text_file(file), "old");
    EXPECT_FALSE(fs::exists(sibling(file, ".bak")));

    ASSERT_TRUE(remove_state_file(file));
    for (const char* suffix : {"", ".bak", ".tmp"})
        EXPECT_FALSE(fs::exists(sibling(file, suffix))) << suffix;
    EXPECT_TRUE(remove_state_file(file)); // absent files are fine
}

TEST(ReadStateFile, ABackupIsCheckedBeforeItIsRestored) {
    TempAppDir dir;
    const fs::path file = dir.root() / "s.json";
    // Accepts the single text "good". The message given to fail() has to come back unchanged in
    // the error's refusal field, which is how a caller can tell a rejected backup from a system
    // error.
    const BackupCheck only_good = [](std::string_view content) -> Result<void> {
        if (content != "good")
            return fail("refused: " + std::string(content));
        return {};
    };
    write_text_file(sibling(file, ".bak"), "bad");
    auto refused = read_state_file_checked(file, kCap, only_good);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().step, StateReadStep::backup);
    EXPECT_EQ(refused.error().refusal, "refused: bad");
    // A refused backup stays where it was and nothing appears under the main name, so the only
    // remaining copy of the content is not lost.
    EXPECT_EQ(read_text_file(sibling(file, ".bak")), "bad");
    EXPECT_FALSE(fs::exists(file));

    // Eleven bytes against a limit of ten, the smallest excess. The check would turn this text
    // down as well, so getting file_too_large shows that the size limit decided.
    write_text_file(sibling(file, ".bak"), std::string(11, 'x'));
    auto too_large = read_state_file_checked(file, 10, only_good);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().step, StateReadStep::backup);
    EXPECT_EQ(too_large.error().code, std::errc::file_too_large);

    write_text_file(sibling(file, ".bak"), "good");
    EXPECT_EQ(read_state_file_checked(file, kCap, only_good).value(), "good");
    EXPECT_EQ(read_text_file(file), "good");
    EXPECT_FALSE(fs::exists(sibling(file, ".bak")));

    // The main file, even one the check would refuse, is never replaced.
    write_text_file(file, "bad");
    write_text_file(sibling(file, ".bak"), "good");
    // The check applies to backups alone: "bad" is returned from the main file although the check
    // would refuse it and a "good" backup lies beside it.
    EXPECT_EQ(read_state_file_checked(file, kCap, only_good).value(), "bad");
    fs::remove(file);
    fs::remove(sibling(file, ".bak"));
    // With neither file nor backup there is nothing to check, and the result is again a success
    // holding no content.
    EXPECT_EQ(read_state_file_checked(file, kCap, only_good).value(), std::nullopt);
}

TEST(SafeWrite, TellsWhichStepFailed) {
    TempAppDir dir;
    const fs::path file = dir.root() / "s.json";
    write_text_file(file, "old");
    // Folders where the helper files go make those steps fail, even for root.
    fs::create_directories(sibling(file, ".tmp") / "x");
    auto temporary = safe_write_file_steps(file, "new");
    ASSERT_FALSE(temporary.has_value());
    EXPECT_EQ(temporary.error().step, StateWriteStep::temporary);
    fs::remove_all(sibling(file, ".tmp"));
    // The entry inside matters: unlink refuses a folder and rmdir refuses one that is not empty,
    // so no simple removal can clear the way.
    fs::create_directories(sibling(file, ".bak") / "x");
    auto old_backup = safe_write_file_steps(file, "new");
    ASSERT_FALSE(old_backup.has_value());
    EXPECT_EQ(old_backup.error().step, StateWriteStep::old_backup);
    // A save that fails after writing its temporary takes it away again, and because the rename
    // was not reached the old content still stands.
    EXPECT_FALSE(fs::exists(sibling(file, ".tmp")));
    EXPECT_EQ(read_text_file(file), "old");
}

TEST(RemoveStateFile, AClearStoppedHalfwayLeavesTheWholeFileOrNothing) {
    TempAppDir dir;
    const fs::path file = dir.root() / "s.json";
    // The three texts differ so that a later read tells which file survived: "5 entries" is the
    // current content and "3 entries" the older backup.
    auto seed = [&] {
        write_text_file(file, "5 entries");
        write_text_file(sibling(file, ".bak"), "3 entries");
        write_text_file(sibling(file, ".tmp"), "half");
    };
    std::vector<fs::path> removed;
    const PathRemover recording = [&](const fs::path& path) -> IoResult<void> {
        removed.push_back(path);
        // ENOENT counts as success because a clear also names helpers that may not exist, such as
        // the ".lock" that seed does not write.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail_errno(errno);
        return {};
    };

    seed();
    ASSERT_TRUE(remove_state_file(file, recording));
    // The order is part of the contract. If the main file went before the backup, a stop between
    // the two would leave only "3 entries", and the next load would restore it as if nothing had
    // been cleared.
    EXPECT_EQ(removed, (std::vector<fs::path>{sibling(file, ".bak"), file, sibling(file, ".tmp"),
                                              sibling(file, ".lock")}));
    for (const char* suffix : {"", ".bak", ".tmp", ".lock"})
        EXPECT_FALSE(fs::exists(sibling(file, suffix))) << suffix;

    // Stopped between the two removals: the next load must find the newer
    // content, not the backup moved back into its place.
    seed();
    // Fails on the main file alone and passes the rest to the recorder, so the backup is really
    // deleted before the clear stops with EIO.
    const PathRemover stops_at_main = [&](const fs::path& path) -> IoResult<void> {
        if (path == file)
            return fail_errno(EIO);
        return recording(path);
    };
    auto stopped = remove_state_file(file, stops_at_main);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), std::errc::io_error);
    EXPECT_EQ(read_present(file), "5 entries");
}

TEST(ReadStateFile, UnreadableIsAnErrorNotAbsent) {
    TempAppDir dir;
    const fs::path folder = dir.root() / "folder.json";
    fs::create_directories(folder);
    const fs::path fifo = dir.root() / "fifo.json";
    // A blocking open of a pipe without a writer waits until one comes, so the reader has to turn
    // this path down without such a wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path big = dir.root() / "big.json";
    write_text_file(big, std::string(101, 'x'));
    const fs::path exact = dir.root() / "exact.json";
    // Exactly 100 bytes against a limit of 100 must still be read in full, while the 101 bytes
    // above are refused: the limit itself is allowed.
    write_text_file(exact, std::string(100, 'x'));

    struct Case {
        fs::path path;
        std::errc expected;
    };
    const Case cases[] = {
        {folder, std::errc::is_a_directory},
        {fifo, std::errc::invalid_argument}, // and does not hang
        {big, std::errc::file_too_large},
    };
    for (const auto& c : cases) {
        auto read = read_state_file(c.path, 100);
        ASSERT_FALSE(read.has_value()) << c.path;
        EXPECT_EQ(read.error(), c.expected) << c.path;
        EXPECT_FALSE(read_regular_file(c.path, 100).has_value()) << c.path;
    }
    EXPECT_EQ(read_regular_file(exact, 100).value().size(), 100u);

    // Permission bits do not stop root; elsewhere an unreadable file must
    // not read as "absent" either.
    if (::geteuid() != 0) {
        const fs::path locked = dir.root() / "locked.json";
        write_text_file(locked, "{}");
        ::chmod(locked.c_str(), 0);
        auto read = read_state_file(locked, kCap);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), std::errc::permission_denied);
    }
}

// A writer killed at any instant leaves the old content or the new one.
TEST(SafeWrite, SurvivesBeingKilledMidWrite) {
    TempAppDir dir;
    const fs::path file = dir.root() / "killed.json";
    // Gives the first round a whole document to find even if its child dies before finishing a
    // single save.
    ASSERT_TRUE(safe_write_file(file, R"({"n":0})"));
    // The fixed seed repeats the same series of delays on each run, although where a kill lands
    // still depends on scheduling.
    std::mt19937 random(12345);
    std::uint64_t last = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The padding makes each save long enough for a kill to land inside it, and a document
            // cut short in the padding lacks its closing quote and brace and does not parse.
            const std::string padding(48 * 1024, 'p');
            // Counts upward from the last number found, with no end: the child leaves this loop
            // through the signal, or through exit code 3 when a save fails.
            for (std::uint64_t n = last + 1;; ++n) {
                const std::string doc =
                    R"({"n":)" + std::to_string(n) + R"(,"pad":")" + padding + "\"}";
                if (!safe_write_file(file, doc))
                    ::_exit(3);
            }
        }
        // Between 0 and 3999 microseconds, so some kills may come before the first save is done
        // and others many saves later.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before the file is read, or it could still be saving during the
        // check.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own";

        const std::string content = read_present(file);
        auto doc = parse_json_strict(content);
        ASSERT_TRUE(doc.has_value()) << "round " << round << ": " << doc.error();
        const auto n = (*doc)["n"].get<std::uint64_t>();
        // Equal is allowed, as the child may die before its first save takes effect. With last at
        // 7, a child killed while saving 10 leaves 9 or 10; anything below 7 would mean that
        // finished content was lost.
        EXPECT_GE(n, last) << "round " << round;
        last = n;
    }
}

// One read-change-write of a counter under the lock.
void increment(const fs::path& file) {
    // The lock lives until the function returns and so covers both the read and the write. Without
    // it two callers could both read 5 and both write 6, losing one step.
    auto lock = StateFileLock::acquire(file);
    ASSERT_TRUE(lock.has_value());
    auto content = read_state_file(file, kCap);
    ASSERT_TRUE(content.has_value());
    // A file that does not exist yet counts as zero, so the first caller writes 1 and no seed file
    // is needed.
    const int value = content->has_value() ? std::stoi(**content) : 0;
    ASSERT_TRUE(safe_write_file(file, std::to_string(value + 1)));
}

TEST(StateFileLock, ThreadsAndProcessesLoseNoWrite) {
    TempAppDir dir;
    constexpr int kEach = 60;

    const fs::path by_process = dir.root() / "processes.txt";
    // The processes are forked and reaped before the threads below start, because fork copies only
    // the calling thread and a mutex held by another would stay locked in the child.
    pid_t children[2];
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A failed assertion inside the child is not seen by the parent's test run, so it is
            // carried over in the exit status, which the parent checks after waitpid.
            for (int i = 0; i < kEach; ++i)
                increment(by_process);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Two times 60 steps must give 120; a single overwritten step would show as 119.
    EXPECT_EQ(read_present(by_process), std::to_string(2 * kEach));

    const fs::path by_thread = dir.root() / "threads.txt";
    // Threads are tried apart from processes because some locks belong to the process as a whole,
    // such as classic fcntl record locks, and would let both threads in at once.
    std::thread a([&] {
        for (int i = 0; i < kEach; ++i)
            increment(by_thread);
    });
    std::thread b([&] {
        for (int i = 0; i < kEach; ++i)
            increment(by_thread);
    });
    a.join();
    b.join();
    EXPECT_EQ(read_present(by_thread), std::to_string(2 * kEach));
}

TEST(EnsurePrivateDir, CreatesPrivateFoldersAndRefusesAFileInTheWay) {
    TempAppDir dir;
    const fs::path nested = dir.root() / "x" / "y" / "z";
    ASSERT_TRUE(ensure_private_dir(nested));
    EXPECT_EQ(mode_of(nested), 0700u);
    // The folders made on the way must be private too, not just the last one.
    EXPECT_EQ(mode_of(dir.root() / "x"), 0700u);
    EXPECT_TRUE(ensure_private_dir(nested)); // already there

    write_text_file(dir.root() / "file", "");
    // The path runs through a regular file, so nothing can be created below it, and the caller
    // gets that reason instead of a general failure.
    auto blocked = ensure_private_dir(dir.root() / "file" / "sub");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), std::errc::not_a_directory);
}

// Only the folder's own entries, so a test sees any temporary left behind.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order, and callers compare the list with a fixed one
    // or with an earlier listing.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteNewFile, CreatesTheFileSyncedWithItsMode) {
    TempAppDir dir;
    const fs::path folder = dir.root() / "out";
    fs::create_directory(folder);
    ASSERT_TRUE(write_new_file(folder / "a.json", "{}"));
    ASSERT_TRUE(write_new_file(folder / "key", "k", FileSecrecy::secret));
    EXPECT_EQ(read_text_file(folder / "a.json"), "{}");
    EXPECT_EQ(mode_of(folder / "key"), 0600u);
    // Group and others must have no write permission; whether they may read is left to the umask
    // and not tested.
    EXPECT_EQ(mode_of(folder / "a.json") & 0022, 0u);
    EXPECT_EQ(entries(folder), (std::vector<std::string>{"a.json", "key"}));
}

TEST(WriteNewFile, NeverReplacesWhatIsThereAndLeavesNoTemporary) {
    TempAppDir dir;
    const fs::path folder = dir.root() / "out";
    fs::create_directory(folder);
    write_text_file(folder / "file", "old");
    fs::create_directory(folder / "folder");
    // fs::exists follows links and reports false for this one, so a writer relying on it would
    // take the name as free and could create "nowhere" through the link.
    fs::create_symlink(dir.root() / "nowhere", folder / "dangling");
    fs::create_symlink(folder / "file", folder / "link");
    const auto before = entries(folder);
    for (const char* name : {"file", "folder", "dangling", "link"}) {
        auto written = write_new_file(folder / name, "new");
        ASSERT_FALSE(written.has_value()) << name;
        EXPECT_EQ(written.error(), std::errc::file_exists) << name;
    }
    // "link" points at this same file, so the unchanged text covers both the direct write and the
    // one through the link.
    EXPECT_EQ(read_text_file(folder / "file"), "old");
    EXPECT_FALSE(fs::exists(dir.root() / "nowhere"));
    EXPECT_EQ(entries(folder), before);

    // A missing folder is reported and not created on the way.
    auto no_folder = write_new_file(dir.root() / "missing" / "a.json", "x");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error(), std::errc::no_such_file_or_directory);
}

TEST(WriteNewFile, OfTwoWritersOfOneNameExactlyOneWins) {
    TempAppDir dir;
    const fs::path folder = dir.root() / "race";
    fs::create_directory(folder);
    const fs::path target = folder / "bundle.json";
    for (int round = 0; round < 20; ++round) {
        // Frees the name so that both writers start level in each round; in the first round there
        // is nothing to remove, which is not an error.
        fs::remove(target);
        std::atomic<int> wins{0};
        auto writer = [&](const char* content) {
            if (write_new_file(target, content))
                ++wins;
        };
        std::thread a(writer, "a");
        std::thread b(writer, "b");
        a.join();
        b.join();
        // A writer that first looked for the name and then renamed over it could let both threads
        // succeed, giving 2 here.
        EXPECT_EQ(wins.load(), 1);
        // The loser must have removed its temporary too, or a second name would be listed.
        EXPECT_EQ(entries(folder), std::vector<std::string>{"bundle.json"});
    }
}

// Leftovers beside a state file that its clean-up must never take: another
// file's temporaries, names that only resemble its own, and a link and a
// folder under its own pattern.
struct Neighbours {
    std::vector<std::string> names;

    // Plants the look-alikes first and lists the folder last, so names also holds whatever was
    // there before, such as the state file itself, and the later check covers that as well.
    explicit Neighbours(const fs::path& folder) {
        const fs::path outside = folder / "outside.txt";
        write_text_file(outside, "outside");
        for (const char* name : {
                 ".other.json.0123456789abcdef.tmp",      // another file's temporary
                 ".state.json.x.0123456789abcdef.tmp",    // the temporary of "state.json.x"
                 ".xstate.json.0123456789abcdef.tmp",     // of "xstate.json"
                 ".state.json.0123456789ABCDEF.tmp",      // upper-case hex
                 ".state.json.0123456789abcde.tmp",       // 15 digits
                 ".state.json.0123456789abcdef0.tmp",     // 17 digits
                 ".state.json.0123456789abcdeg.tmp",      // not hex
                 ".state.json.0123456789abcdef.tmp.keep", // a longer name
                 "state.json.0123456789abcdef.tmp",       // no leading dot
                 "state.json.tmp.bak",
             })
            write_text_file(folder / name, name);
        // Sixteen hex digits make this name and the next a perfect match, so only the kind of
        // entry, link or folder, tells them from a real temporary.
        fs::create_symlink(outside, folder / ".state.json.1111111111111111.tmp");
        fs::create_directory(folder / ".state.json.2222222222222222.tmp");
        names = entries(folder);
    }
};

// Every temporary of "state.json" that any version of the writer makes.
std::vector<std::string> own_temporaries(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : entries(folder)) {
        const std::string_view prefix = ".state.json.";
        // The prefix has 12 characters, so a match is 12 + 16 + 4 = 32 long and its first non-hex
        // character is at index 28, the dot of ".tmp". For "0123456789abcdeg" the search already
        // stops at 27, on the "g", and the name is rejected.
        const bool random =
            name.starts_with(prefix) && name.ends_with(".tmp") &&
            name.size() == prefix.size() + 16 + 4 &&
            name.find_first_not_of("0123456789abcdef", prefix.size()) == prefix.size() + 16;
        // symlink_status looks at the entry itself, so a link to a regular file does not count as
        // one.
        if ((random && fs::is_regular_file(fs::symlink_status(folder / name))) ||
            name == "state.json.tmp")
            found.push_back(name);
    }
    return found;
}

// One save of `content` in a child that is killed at `stage`.
void save_killed_at(const fs::path& file, const std::string& content, SafeWriteStage stage) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)safe_write_file_steps(file, content, FileSecrecy::ordinary,
                                    [stage](SafeWriteStage reached) {
                                        // The child kills itself from inside the save, so no
                                        // destructor or clean-up runs and the folder stays exactly
                                        // as that stage left it.
                                        if (reached == stage)
                                            ::kill(::getpid(), SIGKILL);
                                    });
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // If the save ended without reporting the stage, the child exits normally with 0 and is caught
    // here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped at its stage";
}

TEST(SafeWrite, ASaveKilledAtAnyStageLeavesNoTemporaryAfterTheNextStartOrSave) {
    struct Stage {
        const char* name;
        SafeWriteStage stage;
        // Until the rename the new content lies under its temporary name; from then on that same
        // file is the state file and no temporary is left.
        bool leaves_temporary;
        const char* content_after; // what the file holds once killed
    };
    const Stage stages[] = {
        {"new content written", SafeWriteStage::temporary_written, true, "old"},
        {"new content synced", SafeWriteStage::temporary_synced, true, "old"},
        {"old backup removed", SafeWriteStage::old_backup_removed, true, "old"},
        {"old content linked as backup", SafeWriteStage::backup_linked, true, "old"},
        {"renamed into place", SafeWriteStage::renamed, false, "new"},
        {"folder synced", SafeWriteStage::folder_synced, false, "new"},
    };
    struct Next {
        const char* name;
        std::function<void(const fs::path&)> run;
    };
    // The lock taken in the second entry is dropped at the end of its statement, so the clean-up
    // it is tested for has to happen within acquire.
    const Next nexts[] = {
        {"a load", [](const fs::path& file) { (void)read_state_file(file, kCap); }},
        {"a load under the lock",
         [](const fs::path& file) { ASSERT_TRUE(StateFileLock::acquire(file)); }},
        {"a save", [](const fs::path& file) { ASSERT_TRUE(safe_write_file(file, "later")); }},
    };
    for (const auto& stage : stages) {
        for (const auto& next : nexts) {
            SCOPED_TRACE(std::string(stage.name) + ", then " + next.name);
            TempAppDir dir;
            const fs::path file = dir.root() / "state.json";
            ASSERT_TRUE(safe_write_file(file, "old"));
            // Planted before the killed save, so both that save and the step after it have to
            // leave these entries alone.
            const Neighbours neighbours(dir.root());

            save_killed_at(file, "new", stage.stage);
            // A leftover of an older version's fixed name goes too.
            write_text_file(sibling(file, ".tmp"), "older version");
            // Two while the killed save's own temporary remains next to the fixed ".tmp" name
            // written above, and one once the rename has used it up.
            EXPECT_EQ(own_temporaries(dir.root()).size(), stage.leaves_temporary ? 2u : 1u);
            // Read directly, because read_state_file could clean up before the next step under
            // test has had its turn.
            EXPECT_EQ(read_text_file(file), stage.content_after);

            next.run(file);
            EXPECT_EQ(own_temporaries(dir.root()), std::vector<std::string>{});
            for (const auto& name : neighbours.names) {
                EXPECT_TRUE(fs::exists(fs::symlink_status(dir.root() / name))) << name;
            }
            EXPECT_EQ(read_text_file(dir.root() / "outside.txt"), "outside");
        }
    }
}

// A child that holds a temporary of `file` as a save under way does, until
// told to stop; its pipe end closes when it is gone.
struct SaveInProgress {
    pid_t pid = -1;
    int stop_fd = -1;

    // The locked flag decides whether the child takes flock on the temporary, as a live writer
    // does, or merely has it open. One pipe reports that the file is in place, the other keeps the
    // child waiting.
    SaveInProgress(const fs::path& temporary, bool locked) {
        int ready[2], stop[2];
        // Non-fatal checks, because the ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(stop), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            // The descriptor is deliberately left open: the flock goes with it and ends when the
            // child exits.
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || (locked && ::flock(fd, LOCK_EX) != 0))
                ::_exit(1);
            char byte = 'r';
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(stop[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(stop[0]);
        // The last open write end of the stop pipe, since the child closed its copy. Closing it
        // gives the child end of file, which ends its wait.
        stop_fd = stop[1];
    }
    // Closes before waiting, as the child exits only once the pipe closes. If the test has already
    // ended the child, both calls merely fail, on descriptor -1 and on a child already reaped.
    ~SaveInProgress() {
        ::close(stop_fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

TEST(SafeWrite, NeverRemovesTheTemporaryOfASaveUnderWayInAnotherCopy) {
    // The same name, held by a live writer or left by a dead one: only the
    // holder's lock tells them apart.
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held by its writer" : "left by a killed writer");
        TempAppDir dir;
        const fs::path file = dir.root() / "state.json";
        const fs::path temporary = dir.root() / ".state.json.00000000000000aa.tmp";
        SaveInProgress other(temporary, held);
        if (!held) {
            ::close(other.stop_fd);
            // Keeps the destructor from closing this number again after it may have been given to
            // another file.
            other.stop_fd = -1;
            ::waitpid(other.pid, nullptr, 0);
        }
        ASSERT_TRUE(safe_write_file(file, "mine"));
        (void)read_state_file(file, kCap);
        ASSERT_TRUE(StateFileLock::acquire(file));
        // The save, the load and the locker above each had a chance to clean up. An unheld
        // temporary must be gone by now, a held one must still be there.
        EXPECT_EQ(fs::exists(temporary), held);
        EXPECT_EQ(read_present(file), "mine");
    }
}

TEST(SafeWrite, ACleanUpNeverTakesTheTemporaryOfASavePausedMidWay) {
    // A writer that takes no file lock, stopped after keeping its backup:
    // its temporary is held, so a load's clean-up leaves it and the save ends.
    TempAppDir dir;
    const fs::path file = dir.root() / "state.json";
    ASSERT_TRUE(safe_write_file(file, "old"));
    int paused[2], go[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(paused[0]);
        ::close(go[1]);
        auto saved =
            safe_write_file_steps(file, "theirs", FileSecrecy::ordinary, [&](SafeWriteStage stage) {
                // The other stages pass straight through. At this one the old content is in place
                // and linked as the backup, while the new content is still under its temporary
                // name.
                if (stage != SafeWriteStage::backup_linked)
                    return;
                char byte = 'p';
                (void)!::write(paused[1], &byte, 1);
                (void)!::read(go[0], &byte, 1);
            });
        ::_exit(saved ? 0 : 1);
    }
    ::close(paused[1]);
    ::close(go[0]);
    char byte = 0;
    ASSERT_EQ(::read(paused[0], &byte, 1), 1);
    (void)read_state_file(file, kCap);
    // The load ran entirely between the two pipe bytes, while the save stood still; only now may
    // the child go on to its rename.
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "their save lost its temporary";
    EXPECT_EQ(read_present(file), "theirs");
    ::close(paused[0]);
    ::close(go[1]);
}

// A clear removes the lock file under its own hold. Whoever waited for the
// lock meanwhile must end up holding the file at that name, or the next
// locker would take a new one beside it and two saves would overlap.
TEST(StateFileLock, AClearTakesTheLockFileAlongAndAWaiterTakesTheNameAfresh) {
    TempAppDir dir;
    const fs::path file = dir.root() / "state.json";
    const fs::path lock_file = sibling(file, ".lock");
    write_text_file(file, "x");
    // A load alone makes no lock file.
    ASSERT_TRUE(read_state_file(file, kCap));
    EXPECT_FALSE(fs::exists(lock_file));

    // Kept in an optional so that reset() can release the lock at a chosen point, after the clear.
    std::optional<StateFileLock> clearing(StateFileLock::acquire(file).value());
    std::atomic<bool> taken = false;
    std::optional<StateFileLock> waiting;
    std::thread waiter([&] {
        // Stored outside the thread, so the lock is still held after the join, when the check
        // below tries to take it.
        waiting.emplace(StateFileLock::acquire(file).value());
        taken = true;
    });
    // Gives the waiter time to block on the lock. A slow start cannot fail the next check, because
    // the lock is held either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken);
    ASSERT_TRUE(remove_state_file(file));
    EXPECT_FALSE(fs::exists(lock_file));
    // The lock file the waiter may have queued on has lost its name by now, and flock belongs to
    // the file, not the name, so a lock gained on it would shut out nobody who opens the name
    // later.
    clearing.reset();
    waiter.join();

    ASSERT_TRUE(fs::exists(lock_file));
    const int other = ::open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // A separate open has its own flock state, so it conflicts even within one process, and
    // LOCK_NB makes it fail at once instead of waiting.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "a second locker got the name";
    ::close(other);
}

TEST(StateFileLock, CleansOnlyOnceTheLockIsHeld) {
    // A copy of the program mid-save holds the file's lock; its temporary
    // may be unlocked (older versions closed it before the rename), so only
    // the file's lock keeps it from a clean-up.
    TempAppDir dir;
    const fs::path file = dir.root() / "state.json";
    const fs::path temporary = dir.root() / ".state.json.00000000000000bb.tmp";
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        // Locks first and writes the temporary second, so it does not exist at any moment without
        // the file's lock being held.
        auto lock = StateFileLock::acquire(file);
        if (!lock || !write_exclusive_file(temporary, "theirs"))
            ::_exit(1);
        char byte = 'r';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(::rename(temporary.c_str(), file.c_str()) == 0 ? 0 : 2);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Started while the child holds the lock. If acquire cleaned up before it had the lock, the
    // temporary would be gone by the check below.
    std::thread waiter([&] { ASSERT_TRUE(StateFileLock::acquire(file)); });
    (void)read_state_file(file, kCap); // the lock is busy: no clean-up here
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(fs::exists(temporary));
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int status = 0;
    // The child's exit also releases its lock, which lets the waiter finish; by then the temporary
    // has been renamed and there is nothing left for it to remove.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    waiter.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "their save lost its temporary";
    EXPECT_EQ(read_present(file), "theirs");
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

TEST(MakeOwnFolderPrivate, TightensOnlyTheUsersOwnFolderAndNeverThroughALink) {
    TempAppDir dir;
    struct Case {
        const char* name;
        mode_t before;
        bool through_link;
        mode_t after; // of the real folder
    };
    const Case cases[] = {
        {"made open by an older copy", 0755, false, 0700},
        {"group-readable only", 0750, false, 0700},
        {"already private", 0700, false, 0700},
        {"reached through a link", 0755, true, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path real = dir.root() / c.name;
        fs::create_directory(real);
        // Set explicitly because the mode given to a new folder is narrowed by the umask, which
        // could hide the open modes under test.
        ASSERT_EQ(::chmod(real.c_str(), c.before), 0);
        fs::path given = real;
        if (c.through_link) {
            given = dir.root() / (std::string(c.name) + " link");
            fs::create_directory_symlink(real, given);
        }
        auto tightened = make_own_folder_private(given);
        // A link is reported as success too: the call leaves its target at 0755 and does not treat
        // it as an error.
        ASSERT_TRUE(tightened.has_value()) << tightened.error().message();
        EXPECT_EQ(mode_of(real), c.after);
    }

    auto missing = make_own_folder_private(dir.root() / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace kelvanor
