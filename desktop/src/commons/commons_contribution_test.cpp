/*
 * Checks how a benchmark request becomes a contribution document. A table changes one fact of a
 * valid request at a time and compares the builder's refusal text. The other tests follow what a
 * built document holds: the runtime kind with its version, texts cleaned and cut, and ids and
 * digests that stay the same or move with the time and the pseudonym. The fixture request is made
 * anew for most builds, so changes do not leak from one check to the next.
 */
#include "commons/commons_contribution.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "core/canonical_json.hpp"
#include "core/sha256.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

using test::kNow;

// One day in milliseconds: 24 * 60 * 60 * 1000. The 64-bit type matters, since 30 * kDay is
// 2,592,000,000 and would overflow a signed 32-bit integer.
constexpr std::uint64_t kDay = 86'400'000;
// Several different faults of a measurement share this text, so the text does not tell which
// condition refused. The cases therefore change a single field each.
const std::string kMeasurementText =
    "Seul un benchmark Ollama API reussi avec metriques exactes est exportable.";
const std::string kDateText = "Date du benchmark incompatible avec Benchmark Commons.";

// One change to the valid fixture request and the builder's answer to it.
struct BuilderCase {
    const char* name;
    std::function<void(PrepareContributionRequest&)> change;
    std::string expected; // "" for a built document
};

TEST(CommonsBuilder, AcceptsOnlyARecentExactApiMeasurementOnTheStandardPrompt) {
    // Limits are tested in pairs, the last accepted value and one just past it: 200 ms passes and
    // 199 does not, 0.1 and 10000 tokens per second pass while 0.09 and 10000.5 do not. A prompt
    // rate of 0 is accepted although an eval count of 0 is refused.
    const BuilderCase cases[] = {
        {"valid", [](auto&) {}, ""},
        {"request schema",
         [](auto& r) { r.schema = "kelvanor.benchmark_commons.prepare_request.v2"; },
         "Contrat de preparation Benchmark Commons invalide."},
        {"scan from elsewhere", [](auto& r) { r.scan.source = "page-demo"; },
         "Un scan natif reel est requis pour Benchmark Commons."},
        {"runtime WSL in capitals", [](auto& r) { r.runtime = "  WSL\t"; }, ""},
        {"runtime Ollama-WSL", [](auto& r) { r.runtime = "Ollama-WSL"; }, ""},
        {"runtime linux", [](auto& r) { r.runtime = "linux"; }, ""},
        {"runtime Windows", [](auto& r) { r.runtime = "Windows"; }, ""},
        {"runtime docker", [](auto& r) { r.runtime = "docker"; },
         "Runtime Benchmark Commons non autorise."},
        {"runtime empty", [](auto& r) { r.runtime = ""; },
         "Runtime Benchmark Commons non autorise."},
        {"model empty", [](auto& r) { r.benchmark.model = "  "; }, "Modèle Ollama requis."},
        {"model with a blank inside", [](auto& r) { r.benchmark.model = "qwen3 0.6b"; },
         "Nom de modèle Ollama invalide."},
        {"failed", [](auto& r) { r.benchmark.success = false; }, kMeasurementText},
        {"timed out", [](auto& r) { r.benchmark.timed_out = true; }, kMeasurementText},
        {"cli estimate", [](auto& r) { r.benchmark.measurement_source = "ollama_cli_estimate"; },
         kMeasurementText},
        {"eval count 0", [](auto& r) { r.benchmark.eval_count = 0; }, kMeasurementText},
        {"eval 199 ms", [](auto& r) { r.benchmark.eval_duration_ms = 199; }, kMeasurementText},
        {"eval 200 ms", [](auto& r) { r.benchmark.eval_duration_ms = 200; }, ""},
        {"rate 0.09", [](auto& r) { r.benchmark.estimated_tokens_per_second = 0.09; },
         kMeasurementText},
        {"rate 0.1", [](auto& r) { r.benchmark.estimated_tokens_per_second = 0.1; }, ""},
        {"rate 10000", [](auto& r) { r.benchmark.estimated_tokens_per_second = 10000.0; }, ""},
        {"rate 10000.5", [](auto& r) { r.benchmark.estimated_tokens_per_second = 10000.5; },
         kMeasurementText},
        {"prompt rate 0", [](auto& r) { r.benchmark.prompt_tokens_per_second = 0.0; }, ""},
        {"prompt rate -0", [](auto& r) { r.benchmark.prompt_tokens_per_second = -0.0; }, ""},
        {"prompt rate NaN",
         [](auto& r) {
             // NaN answers false to every ordered comparison, so a builder that only asked whether
             // the rate is below zero would let it through. This case requires an explicit
             // refusal.
             r.benchmark.prompt_tokens_per_second = std::numeric_limits<double>::quiet_NaN();
         },
         kMeasurementText},
        {"offload 100", [](auto& r) { r.benchmark.runtime_gpu_offload_percent = 100.0; }, ""},
        {"offload 100.1", [](auto& r) { r.benchmark.runtime_gpu_offload_percent = 100.1; },
         kMeasurementText},
        {"question without instruction",
         [](auto& r) { r.benchmark.prompt = std::string(kStandardQuestion); },
         "Le benchmark utilise un prompt personnalise et ne peut pas rejoindre une cohorte "
         "comparable."},
        {"5 minutes ahead", [](auto& r) { r.benchmark.created_at_ms = kNow + 300'000; }, ""},
        {"5 minutes and 1 ms ahead", [](auto& r) { r.benchmark.created_at_ms = kNow + 300'001; },
         kDateText},
        {"30 days old", [](auto& r) { r.benchmark.created_at_ms = kNow - 30 * kDay; }, ""},
        {"30 days and 1 ms old", [](auto& r) { r.benchmark.created_at_ms = kNow - 30 * kDay - 1; },
         kDateText},
        {"vendor named path", [](auto& r) { r.scan.gpu_vendor = "path"; },
         "Champ interdit dans la contribution: \"path\"."},
    };
    for (const auto& c : cases) {
        auto request = test::commons_request();
        c.change(request);
        // The two times differ by 1000 ms so that the date cases show which one sets the window.
        // The limits of 300,000 ms ahead and 30 days back are exact from kNow, the last argument;
        // counted from kNow + 1000 they would be off by a second.
        auto built = build_commons_contribution(request, test::kPseudonym, kNow + 1000, kNow);
        // Success is turned into the empty string, so a single comparison covers built and refused
        // cases.
        EXPECT_EQ(built ? std::string() : built.error(), c.expected) << c.name;
    }
}

TEST(CommonsBuilder, RuntimeWordsChooseTheKindAndItsVersion) {
    auto request = test::commons_request();
    request.scan.runtimes["ollama_wsl"]["version"] = "0.9.0";
    // Blanks and capitals around the runtime word do not count. The word selects the kind "wsl",
    // and that kind takes its version from the "ollama_wsl" entry set above.
    request.runtime = " Ollama-WSL ";
    auto wsl = build_commons_contribution(request, test::kPseudonym, kNow, kNow).value();
    EXPECT_EQ(wsl.document["observation"]["runtime"]["kind"], "wsl");
    EXPECT_EQ(wsl.document["observation"]["runtime"]["ollama_version"], "0.9.0");
    // Only the runtime word changes. The scan still holds both entries, so the version must come
    // from the "ollama" entry and not from the WSL one.
    request.runtime = "ollama";
    auto native = build_commons_contribution(request, test::kPseudonym, kNow, kNow).value();
    EXPECT_EQ(native.document["observation"]["runtime"]["kind"], "native");
    EXPECT_EQ(native.document["observation"]["runtime"]["ollama_version"], "0.12.3");

    auto numeric = test::commons_request();
    // A version that is a number is not turned into the text "12"; it reads as unknown.
    numeric.scan.runtimes["ollama"]["version"] = 12;
    EXPECT_EQ(commons_runtime_version(numeric.scan, "native"), "unknown");
    // With no runtimes object at all the lookup still answers "unknown" rather than throwing.
    numeric.scan.runtimes = nullptr;
    EXPECT_EQ(commons_runtime_version(numeric.scan, "wsl"), "unknown");
}

TEST(CommonsBuilder, TextsAreCleanedAndCut) {
    // Runs of blanks, the tab and the no-break space included, become one space, and both ends are
    // trimmed. A text made of blanks alone counts as absent and gets the fallback, as the em space
    // in the next check does.
    EXPECT_EQ(clean_commons_text("  AMD \t Ryzen\u00a0 7  ", "unknown", 160), "AMD Ryzen 7");
    EXPECT_EQ(clean_commons_text(" \u2003 ", "unknown", 160), "unknown");
    EXPECT_EQ(clean_commons_text(std::nullopt, "auto", 24), "auto");
    // The cut counts characters, not bytes: 150 + 1 + 9 makes 160 characters. The accented letter
    // takes two bytes in UTF-8, so a cut at 160 bytes would keep only eight of the x's.
    const std::string long_name = std::string(150, 'e') + "é" + std::string(49, 'x');
    const std::string cut = clean_commons_text(long_name, "unknown", 160);
    EXPECT_EQ(cut, std::string(150, 'e') + "é" + std::string(9, 'x'));
    EXPECT_EQ(clean_commons_text("ab cd", "unknown", 3), "ab "); // a cut may end in a blank

    struct OsCase {
        std::optional<std::string> name;
        const char* family;
    };
    // Darwin contains the letters "win", so a loose search for them would take it for Windows.
    // Ubuntu must be known by its own name, as the word Linux does not occur in it.
    const OsCase os_cases[] = {{"Microsoft Windows 11", "windows"},
                               {"Ubuntu 24.04", "linux"},
                               {"Debian GNU/Linux 12", "linux"},
                               {"Darwin", "macos"},
                               {"macOS", "macos"},
                               {std::nullopt, "other"},
                               {"FreeBSD", "other"}};
    for (const auto& c : os_cases)
        EXPECT_EQ(commons_os_family(c.name), c.family) << c.name.value_or("(absent)");

    auto request = test::commons_request();
    request.scan.cpu_name = std::string(200, 'c');
    // Blanks around the model name are trimmed and the name accepted, whereas a blank inside it is
    // refused in the table above.
    request.benchmark.model = "  qwen3:14b ";
    auto built = build_commons_contribution(request, test::kPseudonym, kNow, kNow).value();
    EXPECT_EQ(built.document["observation"]["hardware"]["cpu_name"], std::string(160, 'c'));
    EXPECT_EQ(built.document["observation"]["model"]["ollama_ref"], "qwen3:14b");
}

TEST(CommonsBuilder, DocumentCarriesNoPrivateDataAndStableIds) {
    const auto first = test::commons_contribution();
    const json& document = first.document;
    // Runs the validator on the builder's output, so a change to one that the other does not
    // follow shows up here.
    EXPECT_EQ(validate_commons_contribution(document).value(), document["integrity"]["digest"]);
    EXPECT_EQ(document["proof"]["observation_sha256"], first.observation_sha256);
    EXPECT_TRUE(is_prefixed_hex(document["contribution_id"].get<std::string>(), "bc-", 24));
    // Searching the whole written text finds a leak under any member name. Even the standard
    // prompt's first word must be absent, since the document carries the prompt's digest and not
    // its text.
    const std::string text = document.dump();
    for (const char* secret : {"local-0123456789abcdef", "Pourquoi", "modele pres", "Ubuntu"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(document["observation"]["hardware"]["os_family"], "linux");
    EXPECT_EQ(document["observation"]["metrics"]["generation_tokens_per_second"], 41.5);
    // The JSON library treats 100 and 100.0 as equal, so comparing values would not reveal an
    // integer here; the number type has to be checked by itself.
    EXPECT_TRUE(document["observation"]["metrics"]["gpu_offload_percent"].is_number_float());
    EXPECT_EQ(document["observation"]["release"]["target_os"], "linux");

    // The standard prompt's digest is over its JSON string, quotes and \n
    // escape included.
    EXPECT_EQ(document["observation"]["protocol"]["standard_prompt_sha256"],
              standard_prompt_sha256());
    EXPECT_EQ(standard_prompt_sha256(),
              canonical_document_digest(json("Pourquoi la VRAM est importante pour un LLM local "
                                             "?\nRéponse finale uniquement, une phrase courte en "
                                             "français.")));
    EXPECT_NE(standard_prompt_sha256(), sha256_hex(standard_benchmark_prompt()));

    // Same observation and pseudonym: same id and observation digest, built
    // at another time. Another pseudonym: another id, same observation.
    auto again =
        build_commons_contribution(test::commons_request(), test::kPseudonym, kNow + 1000, kNow + 5)
            .value();
    EXPECT_EQ(again.document["contribution_id"], document["contribution_id"]);
    EXPECT_EQ(again.observation_sha256, first.observation_sha256);
    // The integrity digest covers the document with its times, so it differs here although the
    // observation and the id do not.
    EXPECT_NE(again.document["integrity"]["digest"], document["integrity"]["digest"]);
    const auto rotated = test::commons_contribution("anon-" + std::string(24, 'b'));
    EXPECT_NE(rotated.document["contribution_id"], document["contribution_id"]);
    EXPECT_EQ(rotated.observation_sha256, first.observation_sha256);

    // "anon-1" has 6 characters where the structure check wants 29, and the builder answers with
    // that check's text.
    EXPECT_EQ(build_commons_contribution(test::commons_request(), "anon-1", kNow, kNow).error(),
              "Contribution Benchmark Commons non conforme.");
}

} // namespace
} // namespace kelvanor
