#include "platform/file_io.hpp"
#include "platform/loopback_socket.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A link planted at a name is refused by every call that would write,
// remove or create through it, and the link's target is left as it was.
TEST(FileFace, NoCallGoesThroughALink) {
    test::TempAppDir dir;
    const fs::path target_file = dir.root() / "elsewhere.txt";
    const fs::path target_folder = dir.root() / "elsewhere";
    test::write_text_file(target_file, "kept");
    fs::create_directory(target_folder);
    const fs::path to_file = dir.root() / "to-file";
    const fs::path to_folder = dir.root() / "to-folder";
    fs::create_symlink(target_file, to_file);
    fs::create_symlink(target_folder, to_folder);

    struct Case {
        const char* name;
        std::function<std::error_code()> call;
    };
    const auto code = [](auto result) { return result ? std::error_code() : result.error(); };
    const Case cases[] = {
        {"read", [&] { return code(open_regular_file(to_file, FileAccess::read)); }},
        {"append", [&] { return code(open_regular_file(to_file, FileAccess::append)); }},
        {"write", [&] { return code(open_regular_file(to_file, FileAccess::write_fresh)); }},
        {"secret", [&] { return code(open_regular_file(to_file, FileAccess::create_secret)); }},
        {"whole read", [&] { return code(read_regular_file(to_file, 100)); }},
        {"make folder", [&] { return code(make_folder(to_folder)); }},
        {"open folder", [&] { return code(open_folder(to_folder)); }},
        {"open folder at file link", [&] { return code(open_folder(to_file)); }},
        {"append told to follow",
         [&] {
             return code(
                 open_regular_file(to_file, FileAccess::append, UINT64_MAX, FinalLink::follow));
         }},
    };
    for (const auto& c : cases) {
        const std::error_code error = c.call();
        EXPECT_TRUE(error == std::errc::too_many_symbolic_link_levels ||
                    error == std::errc::file_exists || error == std::errc::not_a_directory)
            << c.name << ": " << error.message();
    }
    EXPECT_EQ(test::read_text_file(target_file), "kept");
    EXPECT_TRUE(fs::is_empty(target_folder));
    // Only a read of a file the user chose may be told to follow a link.
    EXPECT_EQ(read_regular_file(to_file, 100, FinalLink::follow).value_or(""), "kept");
    EXPECT_TRUE(fs::is_symlink(to_folder));
    EXPECT_EQ(inspect_path(to_file)->kind, PathKind::link);
    // Removing a link takes the link away, never what it points at.
    ASSERT_TRUE(remove_file(to_file));
    EXPECT_FALSE(name_in_use(to_file));
    EXPECT_EQ(test::read_text_file(target_file), "kept");
}

// A picked folder is held by its handle: a link at the name is refused as a
// link, and what is read later is the folder opened, whatever stands at its
// name by then.
TEST(FileFace, AFolderHandleKeepsTheFolderItOpened) {
    test::TempAppDir dir;
    const fs::path picked = dir.root() / "picked";
    const fs::path other = dir.root() / "other";
    fs::create_directory(picked);
    fs::create_directory(other);
    test::write_text_file(picked / "mine.txt", "confirmed");
    test::write_text_file(other / "theirs.txt", "swapped");
    fs::create_symlink(other, dir.root() / "to-other");
    test::write_text_file(dir.root() / "file", "x");

    const struct {
        const char* name;
        std::errc error;
    } refused[] = {{"to-other", std::errc::too_many_symbolic_link_levels},
                   {"file", std::errc::not_a_directory},
                   {"absent", std::errc::no_such_file_or_directory}};
    for (const auto& c : refused) {
        const auto handle = open_folder_handle(dir.root() / c.name);
        ASSERT_FALSE(handle) << c.name;
        EXPECT_EQ(handle.error(), c.error) << c.name;
    }

    const auto handle = open_folder_handle(picked);
    ASSERT_TRUE(handle) << handle.error().message();
    fs::rename(picked, dir.root() / "moved");
    fs::create_symlink(other, picked);
    const auto listing = open_folder_in_folder(*handle, ".");
    ASSERT_TRUE(listing) << listing.error().message();
    EXPECT_EQ(list_folder(*listing, 8).value_or(std::vector<std::string>{}),
              std::vector<std::string>{"mine.txt"});
    const auto file = open_regular_in_folder(*listing, "mine.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(read_capped(*file, 100).value_or(""), "confirmed");
}

TEST(FileFace, OnlyARegularFileOpensOrIsRemoved) {
    test::TempAppDir dir;
    const fs::path folder = dir.root() / "folder";
    const fs::path fifo = dir.root() / "fifo";
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Non-blocking open: a FIFO with no writer does not hang the reader.
    EXPECT_EQ(open_regular_file(fifo, FileAccess::read).error(), std::errc::invalid_argument);
    EXPECT_EQ(open_regular_file(folder, FileAccess::read).error(), std::errc::is_a_directory);
    EXPECT_FALSE(remove_file(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(remove_file(dir.root() / "absent").error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(inspect_path(dir.root() / "absent" / "deeper")->kind, PathKind::absent);
}

// A fresh write empties the file only once it is known to be a regular one.
TEST(FileFace, FreshWriteTruncatesOnlyARegularFile) {
    test::TempAppDir dir;
    const fs::path file = dir.root() / "partial";
    test::write_text_file(file, "old content");
    auto fd = open_regular_file(file, FileAccess::write_fresh);
    ASSERT_TRUE(fd);
    ASSERT_TRUE(append_and_sync(*fd, "new"));
    EXPECT_EQ(test::read_text_file(file), "new");
}

TEST(FileFace, CapsAreHeld) {
    test::TempAppDir dir;
    const fs::path file = dir.root() / "big";
    test::write_text_file(file, std::string(1000, 'x'));
    EXPECT_EQ(open_regular_file(file, FileAccess::read, 999).error(), std::errc::file_too_large);
    EXPECT_EQ(read_regular_file(file, 999).error(), std::errc::file_too_large);
    EXPECT_EQ(read_regular_file(file, 1000)->size(), 1000u);

    // A stream that grows past the cap while it is read (a pipe has no size)
    // is refused all the same.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    ASSERT_TRUE(write_all(write_end, std::string(5000, 'y')));
    write_end.reset();
    EXPECT_EQ(read_capped(read_end, 4999).error(), std::errc::file_too_large);

    for (int i = 0; i < 5; ++i)
        test::write_text_file(dir.root() / "many" / std::to_string(i), "");
    auto many = open_folder(dir.root() / "many");
    ASSERT_TRUE(many);
    EXPECT_EQ(list_folder(*many, 4).error(), std::errc::file_too_large);
    EXPECT_EQ(list_folder(*many, 5)->size(), 5u);
}

TEST(FileFace, SameFileSeesANameSwappedBeforeTheOpen) {
    test::TempAppDir dir;
    const fs::path file = dir.root() / "model";
    test::write_text_file(file, "a");
    const auto named = inspect_path(file);
    ASSERT_TRUE(named);
    auto fd = open_regular_file(file, FileAccess::read);
    ASSERT_TRUE(fd);
    EXPECT_TRUE(*same_file(*fd, named->identity));
    EXPECT_EQ(inspect_open_file(*fd)->identity, named->identity);

    fs::rename(file, dir.root() / "moved");
    test::write_text_file(file, "b");
    auto swapped = open_regular_file(file, FileAccess::read);
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(*same_file(*swapped, named->identity));
    EXPECT_FALSE(inspect_open_file(*swapped)->identity == named->identity);
}

// A positioned read gives the bytes asked for, fewer only past the end, and
// leaves the offset of the next plain read where it was.
TEST(FileFace, PositionedReadsStopAtTheEnd) {
    test::TempAppDir dir;
    const fs::path file = dir.root() / "lines";
    test::write_text_file(file, "0123456789");
    auto fd = open_regular_file(file, FileAccess::read);
    ASSERT_TRUE(fd);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        const char* expected;
    };
    for (const Case& c : {Case{0, 4, "0123"}, Case{6, 10, "6789"}, Case{10, 3, ""}, Case{40, 3, ""},
                          Case{3, 0, ""}})
        EXPECT_EQ(read_span_at(*fd, c.offset, c.size).value_or("?"), c.expected)
            << c.offset << "+" << c.size;
    char first = 0;
    ASSERT_EQ(read_some(*fd, &first, 1).value_or(0), 1u);
    EXPECT_EQ(first, '0');
    EXPECT_EQ(inspect_open_file(*fd)->size, 10u);
}

// Signals delivered to one thread without SA_RESTART, so its blocking calls
// really return EINTR or a short count while the test runs.
class Interrupter {
  public:
    explicit Interrupter(pthread_t victim) : victim_(victim) {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &saved_);
        thread_ = std::thread([this] {
            while (!stop_) {
                ::pthread_kill(victim_, SIGUSR1);
                ++sent_;
                std::this_thread::sleep_for(200us);
            }
        });
    }
    ~Interrupter() {
        stop_ = true;
        thread_.join();
        ::sigaction(SIGUSR1, &saved_, nullptr);
    }
    int sent() const { return sent_; }

  private:
    pthread_t victim_;
    struct sigaction saved_ {};
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// A pipe holds far less than the block, so the write is cut short and
// interrupted many times; every byte still arrives once, in order.
TEST(FileFace, ShortAndInterruptedWritesResume) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    std::string block(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 4096);

    std::string received;
    std::thread reader([&] {
        char chunk[1000];
        for (;;) {
            auto got = read_some(read_end, chunk, sizeof chunk);
            if (!got || *got == 0)
                break;
            received.append(chunk, *got);
            if (received.size() % 100000 < 1000)
                std::this_thread::sleep_for(1ms);
        }
    });
    {
        Interrupter interrupter(::pthread_self());
        ASSERT_TRUE(write_all(write_end, block));
        EXPECT_GT(interrupter.sent(), 0);
    }
    write_end.reset();
    reader.join();
    EXPECT_TRUE(received == block);
}

TEST(FileFace, InterruptedReadsResume) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd read_end(ends[0]), write_end(ends[1]);
    std::thread writer([&] {
        std::this_thread::sleep_for(50ms); // the reader blocks and is interrupted meanwhile
        EXPECT_TRUE(write_all(write_end, "late bytes"));
        write_end.reset();
    });
    IoResult<std::string> content = std::string();
    {
        Interrupter interrupter(::pthread_self());
        content = read_capped(read_end, 100);
    }
    writer.join();
    ASSERT_TRUE(content) << content.error().message();
    EXPECT_EQ(*content, "late bytes");
}

TEST(LoopbackSocket, BoundedReadsAndWaits) {
    auto listener = listen_on_loopback();
    ASSERT_TRUE(listener);
    ASSERT_NE(listener->port, 0);

    // Nobody connects: the wait ends empty.
    auto none = accept_peer(*listener, 20ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener->port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    auto peer = accept_peer(*listener, 2s);
    ASSERT_TRUE(peer && peer->has_value());
    EXPECT_EQ((*peer)->address, "127.0.0.1");
    const UniqueFd& server = (*peer)->fd;

    // A silent peer: the read ends at its deadline, interruptions or not.
    char buffer[8];
    {
        Interrupter interrupter(::pthread_self());
        const auto before = Clock::now();
        EXPECT_EQ(receive_until(server, buffer, sizeof buffer, Clock::now() + 100ms).error(),
                  std::errc::timed_out);
        EXPECT_GE(Clock::now() - before, 100ms);
    }

    // Never more than asked for, even when more has arrived.
    ASSERT_TRUE(send_until(client, "0123456789", Clock::now() + 1s));
    auto got = receive_until(server, buffer, 4, Clock::now() + 1s);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(buffer, *got), "0123");

    // A peer that went away is an error of the send, never a SIGPIPE.
    client.reset();
    IoResult<void> sent;
    for (int i = 0; i < 100 && sent; ++i)
        sent = send_until(server, std::string(65536, 'z'), Clock::now() + 1s);
    EXPECT_FALSE(sent);
}

} // namespace
} // namespace kelvanor
