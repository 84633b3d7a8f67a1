/*
 * Reads the request, tuning and result records from JSON and writes the result back. Each
 * from_value hands a static table of members to read_record, which accepts either an object or a
 * positional array and stops at the first error. Writing goes through one ordered list that yields
 * both the text and the dynamic value. The order of the reading table and that of the writing list
 * must agree, because the array form has nothing but position to tell members apart.
 */
#include "ollama/benchmark_records.hpp"

#include "core/declared_json.hpp"
#include "core/json_decode.hpp"

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

namespace kelvanor {
namespace {

// One member of a record: its key, whether a reader requires it, and how its
// JSON value lands in the record.
template <class Rec> struct Member {
    std::string_view key;
    bool required;
    // Type-erased so that members of different C++ types can sit in one table. A failure comes
    // back as the reader's error text.
    std::function<Result<void>(Rec&, const json&)> read;
};

// T is deduced from the field, so the declared type of the struct member decides what JSON is
// accepted. An optional field takes null, while a plain string or number refuses it.
template <class Rec, class T>
Member<Rec> member(std::string_view key, T Rec::*field, bool required = false) {
    return {key, required, [field](Rec& rec, const json& value) -> Result<void> {
                rec.*field = TRY(decode_as<T>(value));
                return {};
            }};
}

// Object by key, in the object's (byte) order, unknown keys skipped and
// missing required members reported in declaration order; or an array that
// lists every member by position.
template <class Rec>
Result<Rec> read_record(const json& value, std::string_view struct_name,
                        const std::vector<Member<Rec>>& members) {
    // Value-initialised so that an optional or defaulted member absent from an object keeps the
    // default given in the struct.
    Rec rec{};
    if (value.is_array()) {
        // The array form ignores the required flag, since the length must match exactly. A request
        // has 7 members, so 6 values fail as too short and 8 as too long, and an unset optional
        // must be written as null.
        const std::size_t want = members.size();
        if (value.size() < want)
            return fail("invalid length " + std::to_string(value.size()) + ", expected struct " +
                        std::string(struct_name) + " with " + std::to_string(want) + " elements");
        if (value.size() > want)
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
        for (std::size_t i = 0; i < want; ++i)
            TRY(members[i].read(rec, value[i]));
        return rec;
    }
    if (!value.is_object())
        return fail(invalid_type(value, "struct " + std::string(struct_name)));
    // One flag per table entry. Presence is tracked apart from the value, because a default such
    // as 0 or false could also have been sent.
    std::vector<bool> seen(members.size(), false);
    for (const auto& [key, item] : value.items()) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].key != key)
                continue;
            // A bad value ends the read at once, so it is reported ahead of any missing member.
            // With several bad values, the first key in byte order wins: a bad prompt is reported
            // before a bad timeout_seconds.
            TRY(members[i].read(rec, item));
            seen[i] = true;
        }
    }
    // Runs only after all the values present were read without error, and names just the first
    // missing member.
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].required && !seen[i])
            return fail(missing_field(members[i].key));
    return rec;
}

} // namespace

Result<OllamaTuningRequest> OllamaTuningRequest::from_value(const json& value) {
    using T = OllamaTuningRequest;
    // Built once, on the first call, and shared afterwards. No entry is required, so an empty
    // object is accepted and sets nothing.
    static const std::vector<Member<T>> members = {
        member("num_ctx", &T::num_ctx),
        member("num_batch", &T::num_batch),
        member("num_thread", &T::num_thread),
    };
    return read_record<T>(value, "OllamaTuningRequest", members);
}

Result<BenchmarkRequest> BenchmarkRequest::from_value(const json& value) {
    using T = BenchmarkRequest;
    // Only the model is required. Values are checked for type here, not for range or content: a
    // blank model or a timeout of 0 is accepted. A new member placed anywhere changes the array
    // length, and in the middle it also shifts the positions after it.
    static const std::vector<Member<T>> members = {
        member("model", &T::model, true),
        member("prompt", &T::prompt),
        member("timeout_seconds", &T::timeout_seconds),
        member("runtime", &T::runtime),
        member("force_cpu", &T::force_cpu),
        member("protocol", &T::protocol),
        member("tuning", &T::tuning),
    };
    return read_record<T>(value, "BenchmarkRequest", members);
}

Result<BenchmarkResult> BenchmarkResult::from_value(const json& value) {
    using T = BenchmarkResult;
    // Ten entries are required, and created_at_ms is one of them although it comes last. Among the
    // others, only measurement_note and error accept null; the rest may be left out of an object
    // but not set to null. Keep this order in step with benchmark_result_to_ordered, or an array
    // made from the written text would land in the wrong fields.
    static const std::vector<Member<T>> members = {
        member("model", &T::model, true),
        member("prompt", &T::prompt, true),
        member("elapsed_ms", &T::elapsed_ms, true),
        member("output_chars", &T::output_chars, true),
        member("estimated_tokens", &T::estimated_tokens, true),
        member("estimated_tokens_per_second", &T::estimated_tokens_per_second, true),
        member("measurement_source", &T::measurement_source),
        member("measurement_note", &T::measurement_note),
        member("total_duration_ms", &T::total_duration_ms),
        member("load_duration_ms", &T::load_duration_ms),
        member("prompt_eval_count", &T::prompt_eval_count),
        member("prompt_eval_duration_ms", &T::prompt_eval_duration_ms),
        member("prompt_tokens_per_second", &T::prompt_tokens_per_second),
        member("eval_count", &T::eval_count),
        member("eval_duration_ms", &T::eval_duration_ms),
        member("success", &T::success, true),
        member("timed_out", &T::timed_out, true),
        member("output_preview", &T::output_preview, true),
        member("output_text", &T::output_text),
        member("output_truncated", &T::output_truncated),
        member("done_reason", &T::done_reason),
        member("error", &T::error),
        member("execution_mode", &T::execution_mode),
        member("runtime_model_size_bytes", &T::runtime_model_size_bytes),
        member("runtime_vram_bytes", &T::runtime_vram_bytes),
        member("runtime_gpu_offload_percent", &T::runtime_gpu_offload_percent),
        member("runtime_processor", &T::runtime_processor),
        member("runtime_evidence_source", &T::runtime_evidence_source),
        member("created_at_ms", &T::created_at_ms, true),
    };
    return read_record<T>(value, "BenchmarkResult", members);
}

namespace {

// The one list of the result's members, in declared order; both written
// forms derive from it. Non-finite rates are written as null.
ordered_json benchmark_result_to_ordered(const BenchmarkResult& r) {
    // Both arms are built as ordered_json to give the conditional a single type; an absent text is
    // written as null, so the key is still present.
    auto opt = [](const std::optional<std::string>& v) {
        return v ? ordered_json(*v) : ordered_json(nullptr);
    };
    // JSON has no NaN or infinity. Replacing them here puts null in the dynamic value as well as
    // in the text.
    auto real = [](double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); };
    // Each key must match its entry in the table of BenchmarkResult::from_value: a misspelt key
    // would be skipped there as unknown, or reported missing if required.
    return ordered_json{
        {"model", r.model},
        {"prompt", r.prompt},
        {"elapsed_ms", r.elapsed_ms},
        {"output_chars", r.output_chars},
        {"estimated_tokens", r.estimated_tokens},
        {"estimated_tokens_per_second", real(r.estimated_tokens_per_second)},
        {"measurement_source", r.measurement_source},
        {"measurement_note", opt(r.measurement_note)},
        {"total_duration_ms", r.total_duration_ms},
        {"load_duration_ms", r.load_duration_ms},
        {"prompt_eval_count", r.prompt_eval_count},
        {"prompt_eval_duration_ms", r.prompt_eval_duration_ms},
        {"prompt_tokens_per_second", real(r.prompt_tokens_per_second)},
        {"eval_count", r.eval_count},
        {"eval_duration_ms", r.eval_duration_ms},
        {"success", r.success},
        {"timed_out", r.timed_out},
        {"output_preview", r.output_preview},
        {"output_text", r.output_text},
        {"output_truncated", r.output_truncated},
        {"done_reason", r.done_reason},
        {"error", opt(r.error)},
        {"execution_mode", r.execution_mode},
        {"runtime_model_size_bytes", r.runtime_model_size_bytes},
        {"runtime_vram_bytes", r.runtime_vram_bytes},
        {"runtime_gpu_offload_percent", real(r.runtime_gpu_offload_percent)},
        {"runtime_processor", r.runtime_processor},
        {"runtime_evidence_source", r.runtime_evidence_source},
        {"created_at_ms", r.created_at_ms},
    };
}

} // namespace

std::string benchmark_result_to_text(const BenchmarkResult& r) {
    return declared_json_text(benchmark_result_to_ordered(r));
}

json benchmark_result_to_value(const BenchmarkResult& r) {
    // Converting to the plain json type sorts the keys, so declaration order is lost here and kept
    // only in the text form. The parentheses matter: with braces, nlohmann/json can take the value
    // as the single element of an array.
    return json(benchmark_result_to_ordered(r));
}

} // namespace kelvanor
