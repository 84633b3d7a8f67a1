/*
 * Runs the install preflight on a machine made of scripted answers, then on the real one for the
 * parts that only a real shell or mount table can show. FakeMachine turns its fields into the
 * callbacks the preflight takes, so a test fills in the fields, runs it and compares the labels
 * and the free space. The runtime, the native store and the WSL script each have a table of cases,
 * and the last tests cover name checking and the JSON form.
 */
#include "ollama/install_preflight.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <map>

namespace kelvanor {
namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;

// A machine made of answers: the Ollama tool's replies, the environment, the
// mounts with their free space and the storage script's output.
struct FakeMachine {
    // Empty means the tool gave no answer to that argument, which differs from answering with an
    // empty list.
    std::optional<std::string> list_answer;
    std::optional<std::string> version_answer;
    std::map<std::string, std::string> env;
    std::optional<std::filesystem::path> cwd = std::filesystem::path("/work");
    // A vector and not a map, because the tests need the mounts in a chosen order and two
    // spellings of one mount point.
    std::vector<std::pair<std::string, std::uint64_t>> mounts;
    std::optional<std::uint64_t> system_free;
    // Fails unless a test replaces it, so a WSL run without a script answer reads as storage
    // unavailable.
    Result<ProcessOutput> script =
        fail("Impossible de lancer Préflight stockage Ollama WSL: absent");
    // Arguments in the order asked, so a test can also see which question was left out.
    std::vector<std::string> queries;

    // The callbacks hold a pointer to this object and read its fields when called, so the machine
    // must outlive the probes and must not be moved meanwhile.
    PreflightProbes probes() {
        PreflightProbes p;
        p.ollama_query = [this](OllamaRuntime, std::string_view argument) {
            queries.emplace_back(argument);
            return argument == "list" ? list_answer : version_answer;
        };
        p.getenv = [this](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        p.current_dir = [this] { return cwd; };
        p.mount_points = [this] {
            std::vector<std::string> out;
            for (const auto& m : mounts)
                out.push_back(m.first);
            return out;
        };
        p.available_bytes = [this](const std::string& mount) -> std::optional<std::uint64_t> {
            // The last entry with that mount point: the tests tell ties apart by value.
            std::optional<std::uint64_t> found;
            for (const auto& m : mounts)
                if (m.first == mount)
                    found = m.second;
            return found;
        };
        p.system_free_bytes = [this] { return system_free; };
        p.run_storage_script = [this](std::string_view script_text) {
            // Checks in passing that the preflight hands over the storage script unchanged.
            EXPECT_EQ(script_text, kWslStorageScript);
            return script;
        };
        return p;
    }
};

TEST(InstallPreflightRuntime, ListThenVersion) {
    struct Case {
        const char* name;
        std::optional<std::string> list;
        std::optional<std::string> version;
        std::string model;
        bool ready;
        bool installed;
        std::vector<std::string> queries;
    };
    // Shaped like the tool's real table, heading included, so the name has to be picked out of its
    // columns.
    const std::string listing =
        "NAME ID SIZE MODIFIED\nllama3:latest 365c0bd3c000 4.7 GB 2 days ago";
    // An untagged llama3 matches the listed llama3:latest, while llama3:8b does not, although the
    // runtime is ready in both cases. With only a version answer the runtime is ready too, but no
    // model can be known as installed.
    const std::vector<Case> cases = {
        {"listed", listing, std::nullopt, "llama3", true, true, {"list"}},
        {"listed_other_tag", listing, std::nullopt, "llama3:8b", true, false, {"list"}},
        {"only_version",
         std::nullopt,
         "ollama version 0.5.1",
         "llama3",
         true,
         false,
         {"list", "--version"}},
        {"nothing", std::nullopt, std::nullopt, "llama3", false, false, {"list", "--version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, so the recorded queries start empty.
        FakeMachine machine;
        machine.list_answer = c.list;
        machine.version_answer = c.version;
        machine.env["HOME"] = "/home/ana";
        machine.mounts = {{"/", 20 * kGiB}};
        const auto result = run_install_preflight(machine.probes(), c.model, OllamaRuntime::native);
        EXPECT_EQ(result.runtime_ready, c.ready);
        EXPECT_EQ(result.model_already_installed, c.installed);
        // Compares the whole list, so an unneeded version query after a good list would fail here.
        EXPECT_EQ(machine.queries, c.queries);
        // The storage answer does not depend on the runtime answering.
        EXPECT_EQ(result.storage_source, "native_model_store_volume");
        EXPECT_EQ(result.storage_free_gb, 20.0);
    }
}

TEST(InstallPreflightStorage, NativeStoreVolume) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::pair<std::string, std::uint64_t>> mounts;
        std::optional<double> free_gb;
        std::string scope;
        std::string source;
    };
    // The deeper mount is listed first, so its win comes from its length and not from its place.
    // /data and /data/ tie, and the later one gives 9. For /Data/models neither /Dat, a partial
    // name, nor /data, in another case, may match, which leaves the root with 100. For the
    // rounding, 1.25 GiB gives 12.5 tenths and goes up to 1.3, while 1.24 gives 12.4 and goes down
    // to 1.2.
    const std::vector<Case> cases = {
        {"default_store_under_home",
         {{"HOME", "/home/ana"}},
         {{"/", 100 * kGiB}, {"/home", 50 * kGiB}},
         50.0,
         "default_model_store",
         "native_model_store_volume"},
        {"blank_custom_store_is_unset",
         {{"HOME", "/home/ana"}, {"OLLAMA_MODELS", "  \t"}},
         {{"/", 100 * kGiB}, {"/home", 50 * kGiB}},
         50.0,
         "default_model_store",
         "native_model_store_volume"},
        {"custom_store_on_its_disk",
         {{"HOME", "/home/ana"}, {"OLLAMA_MODELS", " /data/models "}},
         {{"/", 100 * kGiB}, {"/data", 7 * kGiB}},
         7.0,
         "custom_model_store",
         "native_model_store_volume"},
        {"deeper_mount_wins",
         {{"OLLAMA_MODELS", "/data/ollama/models"}},
         {{"/data/ollama", 3 * kGiB}, {"/", 100 * kGiB}, {"/data", 7 * kGiB}},
         3.0,
         "custom_model_store",
         "native_model_store_volume"},
        {"later_disk_wins_tie",
         {{"OLLAMA_MODELS", "/data/models"}},
         {{"/data", 7 * kGiB}, {"/data/", 9 * kGiB}},
         9.0,
         "custom_model_store",
         "native_model_store_volume"},
        {"partial_name_never_matches",
         {{"OLLAMA_MODELS", "/Data/models"}},
         {{"/", 100 * kGiB}, {"/Dat", 1 * kGiB}, {"/data", 7 * kGiB}},
         100.0,
         "custom_model_store",
         "native_model_store_volume"},
        {"relative_store_joined_to_cwd",
         {{"OLLAMA_MODELS", "models"}},
         {{"/", 100 * kGiB}, {"/work", 11 * kGiB}},
         11.0,
         "custom_model_store",
         "native_model_store_volume"},
        {"rounds_up_at_half",
         {{"HOME", "/h"}},
         {{"/", kGiB + kGiB / 4}},
         1.3,
         "default_model_store",
         "native_model_store_volume"},
        {"rounds_down_below_half",
         {{"HOME", "/h"}},
         {{"/", static_cast<std::uint64_t>(1.24 * kGiB)}},
         1.2,
         "default_model_store",
         "native_model_store_volume"},
        {"no_store_path_falls_back",
         {},
         {{"/", 100 * kGiB}},
         42.0,
         "system_volume_fallback",
         "system_volume_fallback"},
        {"no_mount_holds_store_falls_back",
         {{"OLLAMA_MODELS", "/mnt/e/models"}},
         {{"/home", 5 * kGiB}},
         42.0,
         "system_volume_fallback",
         "system_volume_fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.env = c.env;
        machine.mounts = c.mounts;
        // One decimal would give 42.3, so the expected 42.0 also shows that the fallback rounds
        // differently from the store's own volume.
        machine.system_free = 42 * kGiB + kGiB / 3; // whole GiB in the fallback
        const auto result = run_install_preflight(machine.probes(), "m", OllamaRuntime::native);
        EXPECT_EQ(result.storage_free_gb, c.free_gb);
        EXPECT_EQ(result.storage_scope, c.scope);
        EXPECT_EQ(result.storage_source, c.source);
        // The store paths in these cases end in "models", while the labels contain only
        // "model_store"; finding the word would mean that a path had reached the answer.
        const std::string written = to_ordered(result).dump();
        EXPECT_EQ(written.find("models"), std::string::npos) << written;
        EXPECT_EQ(to_ordered(result).at("storage_path_exposed"), false);
    }
}

TEST(InstallPreflightStorage, RelativeStoreWithoutWorkingFolderFallsBack) {
    FakeMachine machine;
    machine.env["OLLAMA_MODELS"] = "models";
    // A relative store cannot be placed without a working folder, so the root mount below must go
    // unused even though it has a known size.
    machine.cwd = std::nullopt;
    machine.mounts = {{"/", 100 * kGiB}};
    // The fallback is empty too: the labels must still name it while the free space stays unknown.
    machine.system_free = std::nullopt;
    const auto result = run_install_preflight(machine.probes(), "m", OllamaRuntime::native);
    EXPECT_EQ(result.storage_scope, "system_volume_fallback");
    EXPECT_EQ(result.storage_free_gb, std::nullopt);
}

TEST(InstallPreflightStorage, WslScriptAnswers) {
    struct Case {
        const char* name;
        Result<ProcessOutput> run;
        std::string scope;
        std::string source;
        std::optional<double> free_gb;
    };
    // Defaults describe a script that ended well, so the failing cases stand out by their extra
    // arguments.
    auto output = [](std::string text, int code = 0, bool timed_out = false) {
        return Result<ProcessOutput>(ProcessOutput{std::move(text), "", code, timed_out});
    };
    // Values are in KiB: 104857600 / 1048576 gives 100 GiB. The largest 64-bit value saturates
    // when turned into bytes, and about 2^64 bytes over 2^30 is 17179869184; one more no longer
    // fits and reads as nothing. A failed df keeps its scope and source and loses only the number.
    // A non-zero exit discards the output, even where the scope line was readable.
    const std::vector<Case> cases = {
        {"default_store", output("scope=default\nfree_kib=104857600\n"), "default_model_store",
         "wsl_df_model_store", 100.0},
        {"custom_store_crlf", output("scope=custom\r\nfree_kib=+1048576\r\n"), "custom_model_store",
         "wsl_df_model_store", 1.0},
        {"df_failed", output("scope=default\nfree_kib=\n"), "default_model_store",
         "wsl_df_model_store", std::nullopt},
        {"other_scope", output("scope=other\nfree_kib=1048576\n"), "unknown_model_store",
         "wsl_df_model_store", 1.0},
        {"later_line_overrides", output("free_kib=1048576\nscope=custom\nfree_kib=-5\n"),
         "custom_model_store", "wsl_df_model_store", std::nullopt},
        {"huge_value_held", output("free_kib=18446744073709551615\n"), "unknown_model_store",
         "wsl_df_model_store", 17179869184.0},
        {"overflow_unreadable", output("free_kib=18446744073709551616\n"), "unknown_model_store",
         "wsl_df_model_store", std::nullopt},
        {"cannot_start", fail(std::string("Impossible de lancer: x")), "unknown_model_store",
         "wsl_storage_unavailable", std::nullopt},
        {"exit_non_zero", output("scope=default\nfree_kib=1\n", 1), "unknown_model_store",
         "wsl_storage_unavailable", std::nullopt},
        {"timed_out", output("scope=default\n", 1, true), "unknown_model_store",
         "wsl_storage_unavailable", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        machine.script = c.run;
        // Passing the WSL runtime is what selects the script; the machine's mounts stay empty and
        // are not consulted.
        const auto result = run_install_preflight(machine.probes(), "m", OllamaRuntime::wsl);
        EXPECT_EQ(result.runtime, "ollama-wsl");
        EXPECT_EQ(result.storage_scope, c.scope);
        EXPECT_EQ(result.storage_source, c.source);
        EXPECT_EQ(result.storage_free_gb, c.free_gb);
    }
}

TEST(InstallPreflightStorage, ScriptMeasuresNearestExistingFolderInTheShell) {
    // The storage script itself, in the local shell, on a store that does
    // not exist yet: it measures the folder that would hold it.
    const auto root = std::filesystem::temp_directory_path() /
                      ("kelvanor-preflight-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // Real probes throughout, except that the Ollama query is replaced below so the result does
    // not depend on an installed tool.
    PreflightProbes probes = PreflightProbes::from_system(ProbeEnv::from_process());
    probes.ollama_query = [](OllamaRuntime, std::string_view) {
        return std::optional<std::string>();
    };
    ::setenv("OLLAMA_MODELS", (root / "not" / "yet").c_str(), 1);
    // Neither "not" nor "yet" was created, so the script has to climb two levels to reach root.
    const auto result = run_install_preflight(probes, "m", OllamaRuntime::wsl);
    ::unsetenv("OLLAMA_MODELS");
    struct statvfs info {};
    ASSERT_EQ(::statvfs(root.c_str(), &info), 0);
    // f_bavail is the space open to ordinary users, counted in f_frsize units, which matches the
    // available column of df; f_bfree would include reserved blocks.
    const double expected =
        gib_one_decimal(static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize);
    // Removed ahead of the remaining checks, because a failed ASSERT leaves the test at once.
    std::filesystem::remove_all(root);
    EXPECT_EQ(result.storage_scope, "custom_model_store");
    EXPECT_EQ(result.storage_source, "wsl_df_model_store");
    // Stops here when empty, since the next line dereferences it.
    ASSERT_TRUE(result.storage_free_gb);
    EXPECT_NEAR(*result.storage_free_gb, expected, 0.2); // the disk may move a little
}

TEST(InstallPreflightStorage, RealMountsHoldATemporaryStore) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto root =
        std::filesystem::temp_directory_path() / ("kelvanor-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    PreflightProbes probes = PreflightProbes::from_system(ProbeEnv::from_process());
    probes.ollama_query = [](OllamaRuntime, std::string_view) {
        return std::optional<std::string>();
    };
    ::setenv("OLLAMA_MODELS", (root / "models").c_str(), 1);
    // The "models" folder is not created: the native measure must name the volume that would hold
    // it.
    const auto result = run_install_preflight(probes, "m", OllamaRuntime::native);
    ::unsetenv("OLLAMA_MODELS");
    std::filesystem::remove_all(root);
    EXPECT_EQ(result.storage_scope, "custom_model_store");
    EXPECT_EQ(result.storage_source, "native_model_store_volume");
    // Only asks for some value, because the size depends on the machine running the test.
    EXPECT_TRUE(result.storage_free_gb);
}

TEST(InstallPreflightValue, RefusesBadNamesBeforeAnyQuery) {
    FakeMachine machine;
    // The inner space makes the name invalid. The outer spaces in the second call below are merely
    // trimmed.
    auto value = install_preflight_value(machine.probes(), "llama 3", std::nullopt);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), "Nom de modèle Ollama invalide.");
    EXPECT_TRUE(machine.queries.empty());

    machine.env["HOME"] = "/h";
    machine.mounts = {{"/", 512 * kGiB}};
    // The runtime text is accepted despite its capitals and spaces. The fake script fails by
    // default, so this also shows that unreadable storage does not turn the answer into an error.
    auto ok = install_preflight_value(machine.probes(), "  llama3  ", std::string_view(" WSL "));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->at("model"), "llama3");
    EXPECT_EQ(ok->at("runtime"), "ollama-wsl");
    EXPECT_EQ(ok->at("schema"), "kelvanor.install_safety_preflight.v1");
}

TEST(InstallPreflightValue, FreeSpaceIsWrittenAsAFloat) {
    InstallPreflightResult result;
    // A whole number on purpose: written as an integer it would read 512, and the page would see
    // another number form than for 1.3.
    result.storage_free_gb = 512.0;
    EXPECT_NE(to_ordered(result).dump().find("\"storage_free_gb\":512.0"), std::string::npos);
}

} // namespace
} // namespace kelvanor
