/*
 * Checks the exact results of the command-line helpers, down to the French error texts and the
 * JSON wording. The first tests pass plain strings and values to the name check, the runtime
 * choice, the list parser, the tag matching and the JSON conversion. The last two install a shell
 * script as the tool and run it as a child process, so listing, parsing and matching work
 * together.
 */
#include "ollama/ollama_cli.hpp"

#include "support/temp_app_dir.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(ValidateOllamaModelName, AcceptsAndTrims) {
    EXPECT_EQ(validate_ollama_model_name("  llama3:8b  ").value(), "llama3:8b");
    EXPECT_EQ(validate_ollama_model_name("org/model:Q4_K_M").value(), "org/model:Q4_K_M");
    // A no-break space (U+00A0) and an em space (U+2003) surround the name. Trimming must know
    // Unicode spaces, since these bytes are outside the ASCII set allowed in a name.
    EXPECT_EQ(validate_ollama_model_name("\xC2\xA0qwen3:0.6b\xE2\x80\x83").value(), "qwen3:0.6b");
    EXPECT_TRUE(validate_ollama_model_name(std::string(180, 'a')).has_value());
}

TEST(ValidateOllamaModelName, RefusalsCarryTheirText) {
    struct Case {
        std::string input;
        std::string error;
    };
    // Trimming comes before the other checks: blanks alone count as no name, and " -rf" is refused
    // for the dash that leads once the space is gone. The 181-byte row is one past the limit.
    const std::vector<Case> cases{
        {"", "Modèle Ollama requis."},
        {"   \t\n", "Modèle Ollama requis."},
        {std::string(181, 'a'), "Nom de modèle trop long."},
        {"llama 3", "Nom de modèle Ollama invalide."},
        {"modèle", "Nom de modèle Ollama invalide."},
        {"llama3;rm", "Nom de modèle Ollama invalide."},
        {"a$(id)", "Nom de modèle Ollama invalide."},
        // Would be read by the tool as an option.
        {"--help", "Nom de modèle Ollama invalide."},
        {" -rf", "Nom de modèle Ollama invalide."},
    };
    for (const auto& c : cases) {
        auto r = validate_ollama_model_name(c.input);
        ASSERT_FALSE(r.has_value()) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
}

// The whole trimmed word has to match: "wsl2" stays native although it begins with "wsl".
TEST(WantsWslRuntime, Table) {
    EXPECT_EQ(requested_ollama_runtime(" WSL "), OllamaRuntime::wsl);
    EXPECT_EQ(requested_ollama_runtime("Ubuntu"), OllamaRuntime::wsl);
    EXPECT_EQ(requested_ollama_runtime("wsl-ubuntu"), OllamaRuntime::wsl);
    EXPECT_EQ(requested_ollama_runtime("ollama-wsl"), OllamaRuntime::wsl);
    EXPECT_EQ(requested_ollama_runtime("wsl2"), OllamaRuntime::native);
    EXPECT_EQ(requested_ollama_runtime("native"), OllamaRuntime::native);
    EXPECT_EQ(requested_ollama_runtime(""), OllamaRuntime::native);
    EXPECT_EQ(requested_ollama_runtime(std::nullopt), OllamaRuntime::native);
}

TEST(ParseOllamaListLine, NamesTagsAndSizes) {
    struct Case {
        std::string line;
        std::string name;
        std::optional<std::string> tag;
        std::optional<double> size;
    };
    // MB and TB become GB by a factor of 1024: 274 MB gives 274 / 1024 = 0.267578125 and 1,5 TB
    // gives 1.5 * 1024 = 1536. A comma is a decimal point in the size but stays as it is in a tag
    // ("0,6b"). "model:" has an empty tag, which differs from the missing tag of "solo".
    const std::vector<Case> cases{
        {"llama3:latest 365c0bd3c000 4.7 GB 2 days ago", "llama3", "latest", 4.7},
        {"nomic-embed-text:latest 0a109f422b47 274 MB 3 weeks ago", "nomic-embed-text", "latest",
         0.267578125},
        {"big:1t abc 1,5 TB now", "big", "1t", 1536.0},
        {"tiny abc 512 KB now", "tiny", std::nullopt, 512.0},
        {"solo abc 3", "solo", std::nullopt, 3.0},
        {"solo abc", "solo", std::nullopt, std::nullopt},
        {"solo abc ? GB", "solo", std::nullopt, std::nullopt},
        {"solo", "solo", std::nullopt, std::nullopt},
        {"localhost:5000/m:q x 1 GB", "localhost", "5000/m:q", 1.0},
        {"model: x 1 GB", "model", "", 1.0},
        {"qwen3:0,6b x 523 MB", "qwen3", "0,6b", 523.0 / 1024.0},
    };
    for (const auto& c : cases) {
        auto m = parse_ollama_list_line(c.line, "ollama");
        ASSERT_TRUE(m) << c.line;
        EXPECT_EQ(m->model_name, c.name) << c.line;
        EXPECT_EQ(m->model_tag, c.tag) << c.line;
        // Exact comparison of doubles works here because scaling these values by 1024, a power of
        // two, loses no precision.
        EXPECT_EQ(m->size_gb, c.size) << c.line;
        EXPECT_EQ(m->runtime, "ollama");
        EXPECT_FALSE(m->quantization);
    }
    EXPECT_FALSE(parse_ollama_list_line("   \t ", "ollama"));
}

TEST(CollectOllamaList, DropsTheFirstLineWhateverItHolds) {
    EXPECT_TRUE(collect_ollama_list("ollama", "").empty());
    EXPECT_TRUE(collect_ollama_list("ollama", "NAME ID SIZE MODIFIED\n").empty());
    // A model line in first position is still taken for the header.
    auto models =
        collect_ollama_list("ollama-wsl", "a:1 x 1 GB\r\nb:2 x 2 GB now\r\n\r\nc x 3 MB\n");
    // The first line is dropped as the header and the blank one is skipped, which leaves b and c.
    // ASSERT stops the test before the indexing below if either is missing.
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].model_name, "b");
    EXPECT_EQ(models[1].model_name, "c");
    EXPECT_EQ(models[1].runtime, "ollama-wsl");
    EXPECT_DOUBLE_EQ(*models[1].size_gb, 3.0 / 1024.0);
}

TEST(InstalledModelMatches, TagAware) {
    InstalledModel latest{"llama3", "latest", 4.7, "ollama", std::nullopt};
    InstalledModel eight{"llama3", "8b", 4.7, "ollama", std::nullopt};
    InstalledModel untagged{"llama3", std::nullopt, 4.7, "ollama", std::nullopt};
    EXPECT_TRUE(installed_model_matches(latest, "LLAMA3:Latest"));
    EXPECT_TRUE(installed_model_matches(eight, "llama3"));
    EXPECT_TRUE(installed_model_matches(untagged, " llama3 "));
    // A missing tag is not taken to mean "latest": a request that names a tag fails against an
    // untagged entry, while a request without one accepts it.
    EXPECT_FALSE(installed_model_matches(untagged, "llama3:latest"));
    EXPECT_FALSE(installed_model_matches(eight, "llama3:latest"));
    EXPECT_FALSE(installed_model_matches(latest, "llama"));
}

TEST(InstalledModelReading, ObjectAliasesArrayAndFaults) {
    auto from = [](const char* text) { return InstalledModel::from_value(json::parse(text)); };

    auto aliased = from(R"({"name":"llama3","tag":"8b","source":"ollama","size_gb":7,"x":1})");
    ASSERT_TRUE(aliased);
    EXPECT_EQ(aliased->model_name, "llama3");
    EXPECT_EQ(aliased->model_tag, "8b");
    EXPECT_EQ(aliased->runtime, "ollama");
    EXPECT_EQ(aliased->size_gb, 7.0);

    auto array = from(R"(["m", null, 1.5, "ollama-wsl", "Q4_K_M"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->quantization, "Q4_K_M");

    struct Fault {
        const char* text;
        const char* error;
    };
    // An alias and its main key count as one field, and the duplicate message gives the main key.
    // In the second row the null under `name` still counts as present, so the duplicate is
    // reported, not the null. A number inside a string is not converted.
    const std::vector<Fault> faults{
        {R"({"model_name":"m","runtime":"ollama","source":"ollama"})", "duplicate field `runtime`"},
        {R"({"name":null,"model_name":"m","runtime":"x"})", "duplicate field `model_name`"},
        {R"({"model_name":"m","size_gb":1})", "missing field `runtime`"},
        {R"({"runtime":"ollama"})", "missing field `model_name`"},
        {R"({"model_name":"m","runtime":"o","size_gb":"4"})",
         "invalid type: string \"4\", expected f64"},
        {R"({"model_name":null,"runtime":"o"})", "invalid type: null, expected a string"},
        {R"(["m", null, 1.5, "ollama"])",
         "invalid length 4, expected struct InstalledModel with 5 elements"},
        {R"(["m", null, 1.5, "ollama", null, null])",
         "invalid length 6, expected fewer elements in array"},
        {R"("m")", "invalid type: string \"m\", expected struct InstalledModel"},
    };
    for (const auto& f : faults) {
        auto r = from(f.text);
        ASSERT_FALSE(r) << f.text;
        EXPECT_EQ(r.error(), f.error) << f.text;
    }
}

TEST(InstalledModelWriting, FiveKeysInFieldOrder) {
    InstalledModel m{"m", std::nullopt, 2.0, "ollama", std::nullopt};
    // Comparing the dumped text also fixes the key order, the null written for an absent value and
    // the decimal in 2.0.
    EXPECT_EQ(
        installed_model_to_json(m).dump(),
        R"({"model_name":"m","model_tag":null,"size_gb":2.0,"runtime":"ollama","quantization":null})");
}

// A fake `ollama` on a private search path answers the list.
class FakeOllamaTool : public ::testing::Test {
  protected:
    // Call this before using env_: it makes the script's folder the whole search path, so a tool
    // installed elsewhere on the machine is not picked up. The "#!" line must come first and the
    // execute permission must be set for the system to start the file.
    void install(const std::string& script) {
        const auto bin = dir_.root() / "bin";
        std::filesystem::create_directories(bin);
        test::write_text_file(bin / "ollama", "#!/bin/sh\n" + script);
        std::filesystem::permissions(bin / "ollama", std::filesystem::perms::owner_all);
        env_.search_path = bin.string();
    }
    test::TempAppDir dir_;
    ProbeEnv env_;
};

TEST_F(FakeOllamaTool, PresenceFollowsTheListAndFailures) {
    install(
        "if [ \"$1\" = list ]; then printf 'NAME ID SIZE MODIFIED\\nllama3:8b x 4.7 GB now\\n'; "
        "else exit 2; fi\n");
    // The script exits with 2 for anything but "list", and a failed run gives no answer.
    EXPECT_EQ(run_ollama_command(env_, OllamaRuntime::native, "--version"), std::nullopt);
    EXPECT_TRUE(model_installed_in_runtime(env_, " llama3 ", std::nullopt));
    EXPECT_TRUE(model_installed_in_runtime(env_, "llama3:8b", "native"));
    EXPECT_FALSE(model_installed_in_runtime(env_, "llama3:latest", std::nullopt));
    EXPECT_FALSE(model_installed_in_runtime(env_, "-llama3", std::nullopt));
    // The WSL runtime runs the tool through the local script runner, which
    // finds the same tool on the same search path.
    EXPECT_TRUE(model_installed_in_runtime(env_, "llama3", "wsl"));
}

TEST_F(FakeOllamaTool, BlankAnswerIsNoAnswer) {
    // This script exits with 0, yet its output trims to nothing, so a successful run with a blank
    // answer is treated like a failed one.
    install("printf '  \\n\\t\\n'\n");
    EXPECT_EQ(run_ollama_command(env_, OllamaRuntime::native, "list"), std::nullopt);
    EXPECT_FALSE(model_installed_in_runtime(env_, "llama3", std::nullopt));
}

} // namespace
} // namespace kelvanor
