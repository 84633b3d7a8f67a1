#include "ollama/active_installs.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(ActiveInstalls, OnePullPerModelAndTheEntryGoesOnRelease) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "llama3:8b");
    EXPECT_EQ(key, "ollama::llama3:8b");
    EXPECT_EQ(installs.reserve(key), ActiveInstalls::Reservation::reserved);
    EXPECT_EQ(installs.reserve(key), ActiveInstalls::Reservation::already_running);
    // The same model in the other runtime is another pull.
    EXPECT_EQ(installs.reserve(active_install_key(kWslRuntime, "llama3:8b")),
              ActiveInstalls::Reservation::reserved);
    installs.release(key);
    EXPECT_FALSE(installs.contains(key));
    EXPECT_EQ(installs.reserve(key), ActiveInstalls::Reservation::reserved);
    EXPECT_EQ(pull_already_running_text("llama3:8b"),
              "Le modèle llama3:8b est déjà en cours d'installation.");
}

TEST(ActiveInstalls, CancelLooksUpNativeThenWslAndKillsThatPullOnly) {
    ActiveInstalls installs;
    std::vector<std::string> killed;
    auto start = [&](std::string_view runtime, const std::string& model, int group) {
        auto key = active_install_key(runtime, model);
        ASSERT_EQ(installs.reserve(key), ActiveInstalls::Reservation::reserved);
        ASSERT_TRUE(installs.attach(key, group, [&killed, key] { killed.push_back(key); }));
    };
    start(kWslRuntime, "mistral", 41);
    start(kNativeRuntime, "phi3", 42);
    start(kWslRuntime, "phi3", 43);

    auto wsl = installs.cancel("mistral");
    ASSERT_TRUE(wsl && *wsl);
    EXPECT_EQ(**wsl, (ActiveInstalls::Cancelled{"ollama-wsl::mistral", 41}));
    auto native = installs.cancel("phi3");
    ASSERT_TRUE(native && *native);
    EXPECT_EQ((*native)->key, "ollama::phi3");
    EXPECT_EQ(killed, (std::vector<std::string>{"ollama-wsl::mistral", "ollama::phi3"}));
    EXPECT_TRUE(installs.contains("ollama-wsl::phi3"));

    auto none = installs.cancel("qwen");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_EQ(killed.size(), 2u);
}

TEST(ActiveInstalls, ACancelBeforeTheChildStartsLeavesTheKillToThePull) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "gemma");
    ASSERT_EQ(installs.reserve(key), ActiveInstalls::Reservation::reserved);
    auto cancelled = installs.cancel("gemma");
    ASSERT_TRUE(cancelled && *cancelled);
    EXPECT_EQ((*cancelled)->process_group, 0);
    bool killed = false;
    EXPECT_FALSE(installs.attach(key, 77, [&] { killed = true; }));
    EXPECT_FALSE(killed);
}

TEST(ActiveInstalls, ABrokenRegistryLetsPullsRunUntrackedAndRefusesCancel) {
    ActiveInstalls installs;
    installs.mark_broken();
    const auto key = active_install_key(kNativeRuntime, "gemma");
    EXPECT_EQ(installs.reserve(key), ActiveInstalls::Reservation::unavailable);
    EXPECT_TRUE(installs.attach(key, 5, [] {}));
    EXPECT_EQ(installs.cancel("gemma"),
              (Result<std::optional<ActiveInstalls::Cancelled>>(
                  std::unexpected("Registre d'installation indisponible."))));
}

TEST(ActiveInstalls, AnExceptionUnderTheLockBreaksTheRegistry) {
    ActiveInstalls installs;
    const auto key = active_install_key(kNativeRuntime, "gemma");
    ASSERT_EQ(installs.reserve(key), ActiveInstalls::Reservation::reserved);
    ASSERT_TRUE(installs.attach(key, 9, [] { throw std::runtime_error("kill failed"); }));
    EXPECT_THROW((void)installs.cancel("gemma"), std::runtime_error);
    EXPECT_FALSE(installs.cancel("gemma"));
}

} // namespace
} // namespace kelvanor
