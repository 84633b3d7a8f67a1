/*
 * Keeps, reloads and forgets journey records through the dispatcher, in a temporary data
 * directory. Successive calls share only the command table and that directory, so a record that
 * comes back was really stored.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/journey_commands.hpp"

#include "journey/kept_journey.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The kept journey's road as the page takes it: a step kept, read back at
// start, forgotten; a refusal reaches the page as its French text.
class KeptJourneyRoad : public ::testing::Test {
  protected:
    // The commands are synchronous and belong to the main thread, so the test's thread has to be
    // marked as that one first.
    KeptJourneyRoad() {
        mark_main_thread();
        EXPECT_TRUE(register_journey_commands(table_).has_value());
    }

    Result<std::string> call(const std::string& name, json args) {
        // A new context for each call, much like a restart of the application between saving and
        // loading.
        auto context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
        return test::dispatch_and_wait(table_, context, name, std::move(args));
    }

    CommandTable table_;
    test::TempAppDir temp_;
};

TEST_F(KeptJourneyRoad, AStepKeptComesBackAtStartAndAForgottenOneDoesNot) {
    const json board = {{"base_url", "http://127.0.0.1:3000/"}, {"board_id", "b-1"}};
    const auto saved = call("keep_journey_record", {{"name", "planka_board"}, {"value", board}});
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(json::parse(*saved)["name"], "planka_board");

    const auto loaded = call("load_kept_journey", json::object());
    ASSERT_TRUE(loaded) << loaded.error();
    const json answer = json::parse(*loaded);
    EXPECT_EQ(answer["schema"], kKeptJourneySchema);
    EXPECT_EQ(answer["records"]["planka_board"]["value"], board);

    // Saving null removes the entry itself: `records` is then an empty object, not one holding a
    // null.
    ASSERT_TRUE(call("keep_journey_record", {{"name", "planka_board"}, {"value", nullptr}}));
    EXPECT_EQ(json::parse(*call("load_kept_journey", json::object()))["records"], json::object());
}

TEST_F(KeptJourneyRoad, ARefusalReachesThePageAsItsFrenchText) {
    // A value with a `token` is refused as a whole, so the secret isn't stored.
    const auto token =
        call("keep_journey_record", {{"name", "planka_board"}, {"value", {{"token", "secret"}}}});
    ASSERT_FALSE(token);
    EXPECT_TRUE(token.error().starts_with("L'adresse Planka n'est pas gardée")) << token.error();
    // Here `value` is missing, which fails while decoding, unlike an explicit null.
    const auto missing = call("keep_journey_record", {{"name", "scan"}});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("invalid args `")) << missing.error();
}

} // namespace
} // namespace kelvanor
