/*
 * Drives the registry from one thread with invented group numbers and callbacks that merely record
 * a kill or throw, so no process is started or signalled. The tests take keys through reserve,
 * attach, cancel and release, then turn to a registry whose lock is broken. A tracked reservation
 * calls back into its registry when destroyed, so each test declares the registry first.
 */
#include "ollama/active_installs.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(ActiveInstalls, OnePullPerModelAndTheEntryGoesWithItsReservation) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "llama3:8b");
    EXPECT_EQ(key, "ollama::llama3:8b");
    {
        // Lives only inside this block, so the checks after it see the key freed by the destructor
        // alone.
        auto first = installs.reserve(key);
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(installs.reserve(key).has_value());
        // The same model in the other runtime is another pull.
        EXPECT_TRUE(installs.reserve(active_install_key(kWslRuntime, "llama3:8b")).has_value());
        EXPECT_TRUE(installs.contains(key));
    }
    EXPECT_FALSE(installs.contains(key));
    EXPECT_TRUE(installs.reserve(key).has_value());
    EXPECT_EQ(pull_already_running_text("llama3:8b"),
              "Le modèle llama3:8b est déjà en cours d'installation.");
}

TEST(ActiveInstalls, CancelLooksUpNativeThenWslAndKillsThatPullOnly) {
    ActiveInstalls installs;
    std::vector<std::string> killed;
    std::vector<ActiveInstalls::Reservation> running;
    auto start = [&](std::string_view runtime, const std::string& model, int group) {
        auto key = active_install_key(runtime, model);
        auto reservation = installs.reserve(key);
        ASSERT_TRUE(reservation.has_value());
        // The callback holds its own copy of the key, since this local is gone by the time a
        // cancel runs it.
        ASSERT_TRUE(reservation->attach(group, [&killed, key] { killed.push_back(key); }));
        // Kept in the outer vector so the entry outlasts this lambda. A growing vector moves its
        // reservations again, which must not release any key.
        running.push_back(std::move(*reservation));
    };
    start(kWslRuntime, "mistral", 41);
    start(kNativeRuntime, "phi3", 42);
    start(kWslRuntime, "phi3", 43);

    // This model runs under WSL only, so the native key misses and the second one finds group 41.
    auto wsl = installs.cancel("mistral");
    ASSERT_TRUE(wsl && *wsl);
    EXPECT_EQ(**wsl, (ActiveInstalls::Cancelled{"ollama-wsl::mistral", 41}));
    auto native = installs.cancel("phi3");
    ASSERT_TRUE(native && *native);
    EXPECT_EQ((*native)->key, "ollama::phi3");
    EXPECT_EQ(killed, (std::vector<std::string>{"ollama-wsl::mistral", "ollama::phi3"}));
    // Group 43 is still registered, as the cancel stopped at the native key.
    EXPECT_TRUE(installs.contains("ollama-wsl::phi3"));

    // Finding no pull is a success that holds nothing, not an error.
    auto none = installs.cancel("qwen");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(killed.size(), 2u);
}

// The first pull has serial 1 and the next one serial 2 under the same key, so the old reservation
// can neither attach to the new entry nor erase it.
TEST(ActiveInstalls, ACancelledPullNeverTouchesTheNextPullOfTheSameModel) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "gemma");
    auto cancelled_pull = installs.reserve(key);
    ASSERT_TRUE(cancelled_pull.has_value());
    auto cancelled = installs.cancel("gemma");
    ASSERT_TRUE(cancelled && *cancelled);
    EXPECT_EQ((*cancelled)->process_group, 0);

    // A new pull takes the key before the cancelled one starts its child or ends.
    auto next_pull = installs.reserve(key);
    ASSERT_TRUE(next_pull.has_value());
    bool next_killed = false;
    ASSERT_TRUE(next_pull->attach(78, [&] { next_killed = true; }));

    // The cancelled pull learns it must kill its child itself, and dropping
    // its reservation leaves the next pull registered.
    bool killed = false;
    EXPECT_FALSE(cancelled_pull->attach(77, [&] { killed = true; }));
    cancelled_pull.reset();
    EXPECT_TRUE(installs.contains(key));
    EXPECT_FALSE(installs.reserve(key).has_value());
    auto again = installs.cancel("gemma");
    ASSERT_TRUE(again && *again);
    // Getting 78 rather than 77 shows that the refused attach left the newer entry as it was.
    EXPECT_EQ((*again)->process_group, 78);
    EXPECT_TRUE(next_killed);
    EXPECT_FALSE(killed);
}

TEST(ActiveInstalls, ABrokenRegistryLetsPullsRunUntrackedAndRefusesCancel) {
    ActiveInstalls installs;
    installs.mark_broken();
    const auto key = active_install_key(kNativeRuntime, "gemma");
    // This reservation holds no registry, so attach returns true without storing the callback and
    // the destructor has nothing to release.
    auto untracked = installs.reserve(key);
    ASSERT_TRUE(untracked.has_value());
    EXPECT_TRUE(untracked->attach(5, [] {}));
    EXPECT_EQ(installs.cancel("gemma"),
              (Result<std::optional<ActiveInstalls::Cancelled>>(
                  std::unexpected("Registre d'installation indisponible."))));
}

TEST(ActiveInstalls, AnExceptionUnderTheLockBreaksTheRegistry) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "gemma");
    auto reservation = installs.reserve(key);
    ASSERT_TRUE(reservation.has_value());
    ASSERT_TRUE(reservation->attach(9, [] { throw std::runtime_error("kill failed"); }));
    EXPECT_THROW((void)installs.cancel("gemma"), std::runtime_error);
    // Tests the Result itself, not the optional inside it: a working registry would give a value
    // here even with no pull to cancel.
    EXPECT_FALSE(installs.cancel("gemma"));
}

} // namespace
} // namespace kelvanor
