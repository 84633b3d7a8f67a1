/*
 * Runs the pull reader on hand-made byte chunks and compares the messages it emits. Captured
 * stands in for the page: it supplies the emitter, builds a reader around it and stores each
 * parsed event. A table covers line splitting and repeats, and separate tests cover the read size,
 * the raw tail, read errors and the tail's character limit.
 */
#include "ollama/pull_output_reader.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor {
namespace {

struct Captured {
    std::vector<json> events;
    EventEmitter emitter() {
        // The lambda keeps a pointer to this Captured, so the object must stay in place and
        // outlive the readers built from it.
        return [this](std::string_view name, std::string payload) {
            EXPECT_EQ(name, "ollama-install-progress");
            events.push_back(json::parse(payload));
        };
    }
    // Every line passes: the pacing of the events has its own tests.
    PullOutputReader reader(std::string model, std::shared_ptr<OutputTail> tail = nullptr) {
        return PullOutputReader(std::make_shared<PullProgressEvents>(emitter(), std::move(model),
                                                                     PullProgressEvents::Clock::now,
                                                                     std::chrono::milliseconds(0)),
                                tail ? std::move(tail) : std::make_shared<OutputTail>());
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            out.push_back(e.at("message").get<std::string>());
        return out;
    }
};

struct ReaderCase {
    // Becomes part of the generated test name, so it must be unique and hold just letters, digits
    // and underscores.
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> expected;
};

class PullReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(PullReader, SendsEachNewProgressLine) {
    Captured captured;
    PullOutputReader reader = captured.reader("llama3");
    for (const auto& read : GetParam().reads)
        reader.on_bytes(read);
    EXPECT_EQ(captured.messages(), GetParam().expected);
    for (const auto& e : captured.events) {
        EXPECT_EQ(e.at("model"), "llama3");
        EXPECT_EQ(e.at("stream"), "ollama");
        EXPECT_EQ(e.at("done"), false);
        EXPECT_EQ(e.at("success"), false);
    }
}

// In "repeat_across_reads" the second read starts with an erase-line code. The code is stripped
// before the comparison, so the line equals the one already sent, which also shows that the memory
// of the last line survives from one read to the next.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullReader,
    ::testing::Values(
        ReaderCase{"carriage_return_redraws",
                   {"pulling abc 10%\rpulling abc 11%\r"},
                   {"pulling abc 10%", "pulling abc 11%"}},
        ReaderCase{"repeat_in_one_read", {"pulling a\npulling a\n"}, {"pulling a"}},
        ReaderCase{"repeat_across_reads", {"pulling a\r", "\x1b[2Kpulling a\r"}, {"pulling a"}},
        ReaderCase{"only_consecutive_repeats_dropped",
                   {"pulling a\npulling b\npulling a\n"},
                   {"pulling a", "pulling b", "pulling a"}},
        ReaderCase{"no_keyword_no_event", {"llama3 ready\n"}, {}},
        ReaderCase{"white_space_only", {"   \n\r\n"}, {}},
        // Reads are decoded one by one: an accent cut in two leaves U+FFFD
        // pieces, which the progress test removes.
        ReaderCase{"cut_multibyte",
                   {"pulling \xc3", "\xa9t\xc3\xa9 success\n"},
                   {"pulling", "t\xc3\xa9 success"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PullReader, LongDeliveryIsReadInPiecesOfAtMost512Bytes) {
    Captured captured;
    PullOutputReader reader = captured.reader("m");
    // The 512-byte boundary cuts "pulling" into "pullin" | "g manifest": the
    // first piece names no step, the second still does.
    reader.on_bytes(std::string(505, 'x') + " pulling manifest\n");
    // 505 letters, one space and the six of "pullin" make 512 bytes, so the second read starts at
    // "g".
    EXPECT_EQ(captured.messages(), std::vector<std::string>{"g manifest"});
}

TEST(PullReader, TailKeepsRawTextWithCodes) {
    Captured captured;
    auto tail = std::make_shared<OutputTail>();
    PullOutputReader reader = captured.reader("m", tail);
    reader.on_bytes("\x1b[32mpulling\x1b[0m\n");
    reader.on_bytes("   \n");
    // The escape codes survive because the tail is filled before they are stripped. The final
    // newline is missing because reading trims white space.
    EXPECT_EQ(tail->read_trimmed(), "\x1b[32mpulling\x1b[0m");
    EXPECT_EQ(captured.messages(), std::vector<std::string>{"pulling"});
}

TEST(PullReader, ReadErrorIsReported) {
    Captured captured;
    PullOutputReader reader = captured.reader("m");
    reader.on_read_error("Input/output error");
    EXPECT_EQ(captured.messages(),
              std::vector<std::string>{"Lecture sortie Ollama interrompue: Input/output error"});
}

TEST(OutputTailTest, KeepsLastCharactersAndSkipsBlankChunks) {
    OutputTail tail;
    tail.append("   ");
    EXPECT_EQ(tail.read_trimmed(), "");
    tail.append(std::string(3999, 'a'));
    tail.append("\xc3\xa9\xc3\xa9"); // two characters, four bytes
    const std::string kept = tail.read_trimmed();
    // 3999 + 2 = 4001 characters are stored, still below the 8000 that trigger a cut on append, so
    // it is the read that drops one "a". The 4000 characters left take 3998 + 4 = 4002 bytes: the
    // limit counts characters, not bytes.
    EXPECT_EQ(kept.size(), 3998u + 4u);
    EXPECT_EQ(kept.substr(kept.size() - 4), "\xc3\xa9\xc3\xa9");
}

} // namespace
} // namespace kelvanor
