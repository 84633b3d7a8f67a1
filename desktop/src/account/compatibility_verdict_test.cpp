#include "account/compatibility_verdict.hpp"

#include "account/local_benchmark_record.hpp"
#include "ollama/benchmark_records.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The verdict the page holds in demo mode, committed by the page's tests
// (desktop/tests/fixtures/account), in the service's shape.
json page_verdict() {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    return json::parse(test::read_text_file(std::filesystem::path(root ? root : ".") /
                                            "desktop/tests/fixtures/account/"
                                            "page-demo-compatibility.json"))
        .at("compatibility");
}

TEST(CompatibilityVerdict, ReadsTheVerdictThePageHolds) {
    const json written = page_verdict();
    const CompatibilityVerdict read = read_compatibility_verdict(written);
    EXPECT_EQ(read.score, 54);
    EXPECT_EQ(read.score_score, std::nullopt);
    EXPECT_EQ(read.summary, written.at("summary"));
    EXPECT_EQ(read.catalog_version, "demo-modeles-2026-06-22");
    EXPECT_EQ(read.upgrade_catalog_version, "demo-upgrades-2026-06-30");

    ASSERT_TRUE(read.model_recommendations.items.has_value());
    ASSERT_EQ(read.model_recommendations.items->size(), 6u);
    const VerdictModel& first = read.model_recommendations.items->front();
    EXPECT_EQ(first.name, "Qwen3 test léger");
    EXPECT_EQ(first.params, "0.6B");
    EXPECT_EQ(first.reason, "Premier test fiable");
    EXPECT_EQ(first.ollama, "qwen3:0.6b");
    // An empty tag is a tag: the report still writes its command line.
    EXPECT_EQ(read.model_recommendations.items->at(4).ollama, "");

    ASSERT_TRUE(read.blocked_next.items.has_value());
    EXPECT_EQ(read.blocked_next.items->front().vram_q4, 20);

    ASSERT_TRUE(read.upgrades.items.has_value());
    ASSERT_EQ(read.upgrades.items->size(), 2u);
    const VerdictUpgrade& gpu = read.upgrades.items->front();
    EXPECT_EQ(gpu.text, std::nullopt);
    EXPECT_EQ(gpu.name, "RTX 3090 24 Go");
    EXPECT_EQ(gpu.label, "Gros LLM 24 Go");
    EXPECT_EQ(gpu.price_range_eur, "650-950 occasion selon état");
    EXPECT_EQ(gpu.guide_url, "/blog/rtx-3090-occasion-deal-ia-2026");
    EXPECT_EQ(gpu.avoid, written.at("upgrades")[0].at("avoid"));
    EXPECT_EQ(gpu.effects, (json{{"vram_gb", 24}}));

    // The names the page does not use are absent, not empty lists.
    EXPECT_FALSE(read.compatible.present);
    EXPECT_FALSE(read.buying_guides.present);
}

// The documents choose between the service's names by presence or by type,
// and read a score only from an integer: each twin of a written member must
// read apart from it.
TEST(CompatibilityVerdict, TwinsOfAWrittenMemberReadApart) {
    json verdict = page_verdict();
    verdict["score"] = 54.0;
    verdict["blocked_next"] = json::object();
    verdict["upgrades"] = nullptr;
    verdict["catalog_version"] = json::array({"demo-modeles-2026-06-22"});
    verdict["model_recommendations"][0]["ollama"] = 7;
    verdict["model_recommendations"][1] = "Hermes 3";
    const CompatibilityVerdict read = read_compatibility_verdict(verdict);
    EXPECT_EQ(read.score, std::nullopt);
    EXPECT_TRUE(read.blocked_next.present);
    EXPECT_FALSE(read.blocked_next.items.has_value());
    EXPECT_TRUE(read.upgrades.present);
    EXPECT_FALSE(read.upgrades.items.has_value());
    EXPECT_EQ(read.catalog_version, std::nullopt);
    EXPECT_EQ(read.model_recommendations.items->at(0).ollama, std::nullopt);
    EXPECT_EQ(read.model_recommendations.items->at(1).name, std::nullopt);

    // A score nested as the service once sent it, and one too large for a
    // signed count.
    const CompatibilityVerdict nested =
        read_compatibility_verdict(json{{"score", {{"score", 64}, {"label", "Bon"}}}});
    EXPECT_EQ(nested.score, std::nullopt);
    EXPECT_EQ(nested.score_score, 64);
    EXPECT_EQ(nested.score_label, "Bon");
    EXPECT_EQ(read_compatibility_verdict(json{{"score", 18446744073709551615u}}).score,
              std::nullopt);

    // A plain text upgrade is kept as text, with no member read from it.
    const VerdictUpgrade text = read_verdict_upgrade("Plus de RAM");
    EXPECT_EQ(text.text, "Plus de RAM");
    EXPECT_EQ(text.title, std::nullopt);
}

// The page's fixture is the whole document, verdict nested; an older flat
// verdict reads the same values with no nesting, and a document whose
// `compatibility` member is no object nests nothing readable.
TEST(CompatibilityDocument, ReadsTheVerdictOnceWhereverItSits) {
    const std::optional<CompatibilityDocument> nested =
        read_compatibility_document(json{{"compatibility", page_verdict()}});
    ASSERT_TRUE(nested.has_value());
    EXPECT_TRUE(nested->nested);
    EXPECT_EQ(nested->verdict.score, 54);

    const std::optional<CompatibilityDocument> flat = read_compatibility_document(page_verdict());
    ASSERT_TRUE(flat.has_value());
    EXPECT_FALSE(flat->nested);
    EXPECT_EQ(flat->verdict.score, 54);

    json twin = page_verdict();
    twin["compatibility"] = "54";
    const std::optional<CompatibilityDocument> hostile = read_compatibility_document(twin);
    ASSERT_TRUE(hostile.has_value());
    EXPECT_TRUE(hostile->nested);
    EXPECT_EQ(hostile->verdict.score, std::nullopt);

    EXPECT_FALSE(read_compatibility_document(std::nullopt).has_value());
    EXPECT_FALSE(read_compatibility_document(json()).has_value());
}

// The benchmark the backend's own runner answers, as the page hands it back.
TEST(LocalBenchmarkRecord, ReadsTheResultTheRunnerWrites) {
    BenchmarkResult result;
    result.model = "qwen3:8b";
    result.prompt = "Bonjour";
    result.elapsed_ms = 1800;
    result.estimated_tokens_per_second = 42.5;
    result.output_preview = "Salut";
    const json written = json::parse(benchmark_result_to_text(result));
    const LocalBenchmarkRecord read = read_local_benchmark(written);
    EXPECT_EQ(read.model, "qwen3:8b");
    EXPECT_EQ(read.tokens_per_second, json(42.5));
    EXPECT_EQ(read.elapsed_ms, 1800u);
    EXPECT_EQ(read.prompt, "Bonjour");
    EXPECT_EQ(read.output_preview, "Salut");

    // Twins: a duration with a fraction, a negative one, a rate as text.
    json twin = written;
    twin["elapsed_ms"] = 1800.0;
    twin["estimated_tokens_per_second"] = "42.5";
    EXPECT_EQ(read_local_benchmark(twin).elapsed_ms, std::nullopt);
    EXPECT_EQ(read_local_benchmark(twin).tokens_per_second, std::nullopt);
    twin["elapsed_ms"] = -1;
    EXPECT_EQ(read_local_benchmark(twin).elapsed_ms, std::nullopt);
}

} // namespace
} // namespace kelvanor
