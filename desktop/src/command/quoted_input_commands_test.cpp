/*
 * Sends megabyte-sized arguments through the registered commands and checks that the errors coming
 * back stay short, remain valid UTF-8 and open with the expected words. The fixture registers the
 * commands on a table and sends each case through dispatch_and_wait, so the limits are measured on
 * the reply itself. A second test builds its own table with bodies that fail with a long text, one
 * per listed command kind, and compares the reply with bounded_error.
 */
#include "command/all_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "commons/commons_state.hpp"
#include "core/console_text.hpp"
#include "core/quoted_text.hpp"
#include "core/unicode_text.hpp"
#include "image/image_states.hpp"
#include "ollama/active_installs.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The longest run of `piece` repeated in `text`.
std::size_t longest_run(const std::string& text, const std::string& piece) {
    std::size_t best = 0;
    std::size_t run = 0;
    // Matches do not overlap: a match moves on by the whole piece, a miss by one byte and restarts
    // the run, so "abxxxc" with piece "x" gives 3. The piece must not be empty, since an empty
    // match would never advance the index.
    for (std::size_t i = 0; i + piece.size() <= text.size();) {
        if (text.compare(i, piece.size(), piece) == 0) {
            best = std::max(best, ++run);
            i += piece.size();
        } else {
            run = 0;
            ++i;
        }
    }
    return best;
}

class QuotedInputCommands : public ::testing::Test {
  protected:
    QuotedInputCommands() {
        install_owned_claims_arms(composition_.ledger->arms);
        // EXPECT_ rather than ASSERT_, because the fatal macros return from the function and
        // cannot be used in a constructor. A failed registration is reported and the test body
        // still runs.
        EXPECT_TRUE(register_all_commands(table_, composition_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
    }

    // Members are destroyed in reverse order, so the context and the table go before the
    // composition and the directory they were set up with.
    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

// Each command refuses a 3 MB argument: its error names the fault and quotes
// at most an excerpt of what it refused, whatever characters that holds.
TEST_F(QuotedInputCommands, ErrorsQuoteAnExcerptOfWhatTheyRefuse) {
    const std::string mb3 = std::string(3 * 1024 * 1024, 'x');
    const std::string accented = [] {
        // Each é takes two bytes, so this is 2 MiB for 1,048,576 characters. A cut at an odd byte
        // of the run would leave half a character, which the is_valid_utf8 check below catches.
        std::string out;
        for (int i = 0; i < 1024 * 1024; ++i)
            out += "\xC3\xA9"; // é
        return out;
    }();
    const std::string controls(1024 * 1024, '\x01');
    struct Case {
        const char* name;
        std::string command;
        json args;
        std::string filler; // what the quoted input is made of
        std::string starts_with;
    };
    // The first case spells out the excerpt in full: kQuotedInputChars - 1 fillers and then the
    // ellipsis, so the mark counts towards the limit. The others pin only the opening words.
    const std::vector<Case> cases = {
        {"a string where a request belongs",
         "rotate_benchmark_commons_pseudonym",
         {{"request", mb3}},
         "x",
         "invalid args `request` for command `rotate_benchmark_commons_pseudonym`: invalid type: "
         "string \"" +
             std::string(kQuotedInputChars - 1, 'x') +
             "…\", expected struct "
             "RotatePseudonymRequest"},
        {"the ledger's request",
         "append_evidence_entry",
         {{"request", mb3}},
         "x",
         "invalid args `request` for command `append_evidence_entry`: invalid type: string \"x"},
        {"a snapshot id that matches nothing is not echoed",
         "delete_local_snapshot",
         {{"snapshotId", mb3}},
         "x",
         "Snapshot local introuvable."},
        {"a scan sent as text",
         "sync_desktop_with_token",
         {{"scan", mb3}},
         "x",
         "invalid args `scan` for command `sync_desktop_with_token`: invalid type: string \"x"},
        {"an unknown member named by a huge key",
         "export_velmora_proof_bundle",
         {{"request", {{mb3, 1}}}},
         "x",
         "invalid args `request` for command `export_velmora_proof_bundle`: unknown field `x"},
        {"an unknown member of a review",
         "record_workstack_human_review",
         {{"request", {{mb3, 1}}}},
         "x",
         "invalid args `request` for command `record_workstack_human_review`: unknown field `x"},
        {"accented characters are cut whole",
         "rotate_benchmark_commons_pseudonym",
         {{"request", accented}},
         "\xC3\xA9",
         "invalid args `request` for command `rotate_benchmark_commons_pseudonym`: invalid type: "
         "string \"\xC3\xA9"},
        {"escaped control bytes count as what is shown",
         "append_evidence_entry",
         {{"request", controls}},
         "\\u{1}",
         "invalid args `request` for command `append_evidence_entry`: invalid type: string "
         "\"\\u{1}"},
        {"an unknown command name", std::string(3 * 1024 * 1024, 'x'), json::object(), "x",
         "Command x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = test::dispatch_and_wait(table_, context_, c.command, c.args);
        ASSERT_FALSE(reply.has_value());
        const std::string& error = reply.error();
        // Failure output is cut to 300 bytes so that an error which did echo its input would not
        // flood the log.
        EXPECT_TRUE(error.starts_with(c.starts_with)) << error.substr(0, 300);
        EXPECT_TRUE(is_valid_utf8(error));
        EXPECT_LE(count_scalars(error), kErrorTextChars);
        // The excerpt and the text around it, never the whole input.
        EXPECT_LE(longest_run(error, c.filler) * c.filler.size(), kQuotedInputChars * 2);
        // This counts characters, leaving 300 for the fixed wording around the excerpt. The check
        // before it counts bytes, and its factor of two covers é, where n characters take 2n
        // bytes.
        EXPECT_LE(count_scalars(error), kQuotedInputChars + 300) << error.substr(0, 300);
    }
}

// Whatever a body answers, the page receives a bounded error.
TEST(BoundedCommandErrors, TheDispatcherCutsAnErrorPastTheLimit) {
    CommandTable table;
    const std::string long_error = "Refus : " + std::string(50'000, 'e');
    for (const CommandKind kind :
         {CommandKind::synchronous, CommandKind::decode_on_main_run_on_pool,
          CommandKind::decode_and_run_on_pool}) {
        const std::string name = "long_" + std::to_string(static_cast<int>(kind));
        ASSERT_TRUE(table
                        .add({name, kind,
                              [&](const CommandArgs&) -> Result<CommandBody> {
                                  // Decoding succeeds and the failure comes from the returned
                                  // body, so the limit is tested on the run step and not on
                                  // argument decoding.
                                  return CommandBody(
                                      [&]() -> Result<CommandOutput> { return fail(long_error); });
                              }})
                        .has_value());
        auto context = std::make_shared<CommandContext>();
        const auto reply = test::dispatch_and_wait(table, context, name, json::object());
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), bounded_error(long_error));
        // Exact equality, not an upper bound: the 50,008-character text must be cut to fill the
        // limit completely.
        EXPECT_EQ(count_scalars(reply.error()), kErrorTextChars);
    }
}

} // namespace
} // namespace kelvanor
