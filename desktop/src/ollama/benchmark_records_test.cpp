/*
 * Checks how the records are read and written, including the error texts. Requests start as text
 * and pass through the strict parser before from_value, while most result cases start from a JSON
 * value holding just the required members. The last test ties both directions together: it writes
 * a result, rebuilds it from an array in written order and expects the same text again. That is
 * what catches a reading table and a writing list that have drifted apart.
 */
#include "ollama/benchmark_records.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Reads the page's text through the strict reader, as the command layer does.
Result<BenchmarkRequest> request_from_text(const std::string& text) {
    // Duplicate keys are refused at this step; once parsed, the object holds a key only once and
    // from_value could not notice. TRY passes the parser's error on unchanged.
    auto value = TRY(parse_json_strict(text));
    return BenchmarkRequest::from_value(value);
}

struct RefusedCase {
    const char* text;
    // Only a fragment that must appear in the error, so the rest of the message may change.
    const char* error_part;
};

TEST(BenchmarkRequestTest, RefusesBadShapesWithTheReaderText) {
    // 45.0 is refused although it is a whole number, because an integer field takes no
    // floating-point value. 4294967296 is 2^32, one more than a 32-bit num_ctx can hold. The
    // arrays of 6 and 8 values sit on either side of the 7 the request needs, and each gets its
    // own message.
    const RefusedCase cases[] = {
        {R"({"model":"a","model":"b"})", "duplicate field `model`"},
        {R"({"prompt":"x"})", "missing field `model`"},
        {R"({"model":null})", "invalid type: null"},
        {R"({"model":"m","timeout_seconds":45.0})", "invalid type: floating point"},
        {R"({"model":"m","timeout_seconds":-1})", "invalid value: integer `-1`"},
        {R"({"model":"m","force_cpu":"yes"})", "invalid type: string \"yes\""},
        {R"({"model":"m","tuning":[]})",
         "invalid length 0, expected struct OllamaTuningRequest with 3 elements"},
        {R"({"model":"m","tuning":{"num_ctx":4294967296}})", "invalid value"},
        {R"(["m",null,60,"wsl",true,null])",
         "invalid length 6, expected struct BenchmarkRequest with 7 elements"},
        {R"(["m",null,60,"wsl",true,null,null,1])",
         "invalid length 8, expected fewer elements in array"},
        {R"("m")", "expected struct BenchmarkRequest"},
    };
    for (const auto& c : cases) {
        auto read = request_from_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.error().find(c.error_part), std::string::npos)
            << c.text << " -> " << read.error();
    }
}

TEST(BenchmarkRequestTest, ReadsObjectAndArrayForms) {
    // Covers two ways to leave a member unset: not naming it, or giving null to an optional one.
    // The unknown key "extra" must not cause an error.
    auto only_model = request_from_text(R"({"model":"qwen3:0.6b","extra":1,"force_cpu":null})");
    ASSERT_TRUE(only_model) << only_model.error();
    EXPECT_EQ(only_model->model, "qwen3:0.6b");
    EXPECT_FALSE(only_model->prompt || only_model->timeout_seconds || only_model->runtime ||
                 only_model->force_cpu || only_model->protocol || only_model->tuning);

    // An empty tuning object has to remain distinct from no tuning at all, so presence itself is
    // checked rather than the values inside.
    auto empty_tuning = request_from_text(R"({"model":"m","tuning":{}})");
    ASSERT_TRUE(empty_tuning);
    EXPECT_TRUE(empty_tuning->tuning.has_value()) << "an empty tuning is still present";

    // The nested record takes the array form too, even inside a request written as an object. Null
    // holds the second place, so 8 lands in num_thread and num_batch stays unset.
    auto tuning_array = request_from_text(R"({"model":"m","tuning":[4096,null,8]})");
    ASSERT_TRUE(tuning_array);
    EXPECT_EQ(tuning_array->tuning->num_ctx, 4096u);
    EXPECT_FALSE(tuning_array->tuning->num_batch);
    EXPECT_EQ(tuning_array->tuning->num_thread, 8u);

    // Null fills the places of the unset members, since all seven must be listed.
    auto array = request_from_text(R"(["qwen3:0.6b",null,60,"wsl",true,null,null])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->timeout_seconds, 60u);
    EXPECT_EQ(array->runtime, "wsl");
    EXPECT_EQ(array->force_cpu, true);

    // The name is refused and the limit raised to 5 only later, when benchmark_consent_text
    // handles the request.
    auto blank = request_from_text(R"({"model":"  ","timeout_seconds":0})");
    ASSERT_TRUE(blank) << "range rules apply later, not in the reader";
}

// Holds exactly the ten required members. The rate is given as the integer 12 to show that a
// floating-point field accepts a whole number, though the reverse is refused.
json required_only() {
    return json{{"model", "m"},      {"prompt", "p"},         {"elapsed_ms", 1234},
                {"output_chars", 3}, {"estimated_tokens", 1}, {"estimated_tokens_per_second", 12},
                {"success", true},   {"timed_out", false},    {"output_preview", "abc"},
                {"created_at_ms", 5}};
}

TEST(BenchmarkResultTest, DecodesTheRequiredMembersWithDefaults) {
    auto r = BenchmarkResult::from_value(required_only());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->estimated_tokens_per_second, 12.0);
    EXPECT_EQ(r->measurement_source, "");
    EXPECT_FALSE(r->measurement_note);
    EXPECT_FALSE(r->error);
    EXPECT_EQ(r->runtime_processor, "");
    EXPECT_FALSE(r->output_truncated);
}

TEST(BenchmarkResultTest, RefusesWrongMembers) {
    struct Case {
        const char* key;
        // Null can itself be the value under test, so removal needs its own flag.
        json value; // null json with `remove` drops the key
        bool remove;
        const char* error_part;
    };
    // The first two cases separate an absent member from a null one. done_reason may be left out,
    // yet null is refused because its field is a plain string. 1234.0 and -1 both fail for an
    // unsigned integer, but with different messages.
    const Case cases[] = {
        {"created_at_ms", nullptr, true, "missing field `created_at_ms`"},
        {"success", nullptr, false, "invalid type: null"},
        {"done_reason", nullptr, false, "invalid type: null"},
        {"elapsed_ms", -1, false, "invalid value"},
        {"elapsed_ms", 1234.0, false, "invalid type"},
        {"estimated_tokens", 4294967296ULL, false, "invalid value"},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so one change cannot affect the next.
        json v = required_only();
        if (c.remove)
            v.erase(c.key);
        else
            v[c.key] = c.value;
        auto r = BenchmarkResult::from_value(v);
        ASSERT_FALSE(r) << c.key;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.key << ": " << r.error();
    }
    // The accepted side of the same limits: 4294967295 is the largest 32-bit value, both optional
    // texts take null, and an unknown key is skipped even though its value is a string.
    json ok = required_only();
    ok["estimated_tokens"] = 4294967295ULL;
    ok["error"] = nullptr;
    ok["measurement_note"] = nullptr;
    ok["tokens_per_second"] = "ignored";
    EXPECT_TRUE(BenchmarkResult::from_value(ok));
    EXPECT_FALSE(BenchmarkResult::from_value(json("x")));
    EXPECT_FALSE(parse_json_strict(R"({"model":"a","model":"b"})"));
}

// Leaves several members at their defaults on purpose: the writing test expects
// prompt_tokens_per_second as 0.0 and the unset texts as null or empty. The accents and the line
// break in the prompt exercise string escaping.
BenchmarkResult sample_result() {
    BenchmarkResult r;
    r.model = "qwen3:0.6b";
    r.prompt = "Question « é »\n";
    r.elapsed_ms = 4500;
    r.output_chars = 10;
    r.estimated_tokens = 3;
    r.estimated_tokens_per_second = 12.0;
    r.measurement_source = "ollama_api_estimate";
    r.success = true;
    r.output_preview = "Réponse";
    r.output_text = "Réponse";
    r.execution_mode = "auto";
    r.runtime_gpu_offload_percent = 94.8;
    r.runtime_processor = "hybrid";
    r.created_at_ms = 1700000000000;
    return r;
}

TEST(BenchmarkResultTest, WritesTwentyNineMembersInDeclarationOrderAndReadsBack) {
    const BenchmarkResult r = sample_result();
    const std::string text = benchmark_result_to_text(r);
    EXPECT_TRUE(
        text.starts_with(R"({"model":"qwen3:0.6b","prompt":"Question « é »\n","elapsed_ms":4500,)"))
        << text;
    EXPECT_NE(text.find(R"("estimated_tokens_per_second":12.0,"measurement_source")"),
              std::string::npos);
    EXPECT_NE(text.find(R"("prompt_tokens_per_second":0.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("measurement_note":null,)"), std::string::npos);
    EXPECT_NE(text.find(R"("error":null,"execution_mode")"), std::string::npos);
    EXPECT_TRUE(text.ends_with(R"("runtime_evidence_source":"","created_at_ms":1700000000000})"));

    auto parsed = parse_json_strict(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->size(), 29u);
    // Declaration order is the array form's order too.
    std::vector<json> in_order;
    // Parsed as ordered_json because the plain type sorts its keys, which would lose the written
    // order needed to build the array.
    nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(text);
    // Each value goes through text to turn it from the ordered type into plain json.
    for (auto& [k, v] : ordered.items())
        in_order.push_back(json::parse(v.dump()));
    auto from_array = BenchmarkResult::from_value(json(in_order));
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(benchmark_result_to_text(*from_array), text);
    // Compares members, not key order, so the dynamic form must hold the same 29 values as the
    // parsed text.
    EXPECT_EQ(benchmark_result_to_value(r), *parsed);
    // Without its last value the array has 28 elements and must be refused, not completed with a
    // default.
    in_order.pop_back();
    EXPECT_FALSE(BenchmarkResult::from_value(json(in_order)));
}

} // namespace
} // namespace kelvanor
