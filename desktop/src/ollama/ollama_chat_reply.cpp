/*
 * Translates between the benchmark's records and Ollama's JSON, without doing any network work
 * itself. An exchange builds the request body here, passes the decoded reply back to be turned
 * into a result, then looks the model up in the running-model list and copies its placement into
 * that result. A separate pass can later turn a successful result into a failure when its numbers
 * cannot serve as a measurement. Members that are missing or of the wrong type are mostly
 * tolerated: they fall back to an estimate, a zero or "unknown".
 */
#include "ollama/ollama_chat_reply.hpp"

#include "core/clock.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "ollama/ollama_chat_text.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor {
namespace {

// Both limits count Unicode scalars, not bytes, so a cut never splits an accented letter's
// encoding.
constexpr std::size_t kOutputTextChars = 12000;
constexpr std::size_t kOutputPreviewChars = 700;
constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// A reply member counts only as a non-negative JSON integer.
std::optional<std::uint64_t> reply_uint(const json& object, const char* key) {
    const json* v = find_json_member(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned())
        return v->get<std::uint64_t>();
    // A JSON value set from a signed integer is stored as signed even when positive, so it needs
    // its own test. Strings, negatives and fractions such as 1.5 are treated as absent.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

// Null when the member is absent or not a string. The pointer refers into the object, so it must
// not outlive it.
const std::string* reply_text(const json& object, const char* key) {
    const json* v = find_json_member(object, key);
    return v && v->is_string() ? v->get_ptr<const std::string*>() : nullptr;
}

std::uint32_t saturate_u32(std::uint64_t v) {
    return v > kU32Max ? kU32Max : static_cast<std::uint32_t>(v);
}

// Estimates tokens at four characters each, with halves rounded up: 8 characters give 2, 10 give
// 3, and a single one gives 0.
std::uint64_t quarter_rounded(std::uint64_t chars) {
    const double t = std::round(static_cast<double>(chars) * 0.25);
    // As a double this literal is 2^64, the first value that does not fit; converting it to the
    // integer type would be undefined behaviour.
    if (t >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(t);
}

} // namespace

double round_one_decimal(double x) {
    return std::round(x * 10.0) / 10.0;
}

// This is the mode asked for, not the one observed: an "auto" run can still turn out to be on the
// CPU, which runtime_processor tells.
std::string execution_mode_for(bool force_cpu) {
    return force_cpu ? "cpu" : "auto";
}

// Tuning values are forced into range rather than refused, so what is sent may differ from what
// was asked.
json build_ollama_chat_request(std::string_view model, std::string_view prompt, bool force_cpu,
                               bool measured, std::optional<std::uint32_t> num_predict,
                               const std::optional<OllamaTuningRequest>& tuning) {
    json options = json::object();
    std::uint32_t num_ctx = measured ? 2048 : 4096;
    if (tuning && tuning->num_ctx)
        num_ctx = std::clamp<std::uint32_t>(*tuning->num_ctx, 512, 32768);
    options["num_ctx"] = num_ctx;
    // Limited by the final num_ctx, so the context must be settled first: a batch of 1024 with a
    // context of 512 is sent as 512.
    if (tuning && tuning->num_batch)
        options["num_batch"] =
            std::min(std::clamp<std::uint32_t>(*tuning->num_batch, 32, 1024), num_ctx);
    if (tuning && tuning->num_thread)
        options["num_thread"] =
            *tuning->num_thread == 0 ? 1u : std::min<std::uint32_t>(*tuning->num_thread, 64);
    // A fixed seed and a zero temperature keep benchmark runs comparable. num_predict is read only
    // here, so a chat that is not measured sends no output limit.
    if (measured) {
        options["num_predict"] = num_predict.value_or(96);
        options["seed"] = 42u;
        options["temperature"] = 0u;
    }
    if (force_cpu)
        options["num_gpu"] = 0u;
    // With streaming off the reply is a single JSON document, which the caller relies on when it
    // parses the whole body at once.
    return json{
        {"model", std::string(model)},
        {"messages", json::array({json{{"role", "user"}, {"content", std::string(prompt)}}})},
        {"stream", false},
        {"think", false},
        {"keep_alive", "2m"},
        {"options", std::move(options)},
    };
}

// Fails only when the reply holds an "error" string. Any other reply gives a result, so callers
// must still look at success.
Result<BenchmarkResult> parse_ollama_chat_response(std::string_view model, std::string_view prompt,
                                                   const json& reply,
                                                   std::chrono::nanoseconds elapsed,
                                                   std::string_view execution_mode) {
    if (const std::string* error = reply_text(reply, "error"))
        return fail("Ollama a refusé le test: " + *error);

    // message.content wins over response whenever it is a string, even an empty one. With neither,
    // the answer stays empty.
    std::string answer;
    const json* message = find_json_member(reply, "message");
    if (const std::string* content = message ? reply_text(*message, "content") : nullptr)
        answer = *content;
    else if (const std::string* response = reply_text(reply, "response"))
        answer = *response;
    answer = std::string(trim_white_space(answer));
    const std::uint64_t chars = count_scalars(answer);

    BenchmarkResult r;
    r.model = std::string(model);
    r.prompt = std::string(prompt);
    if (const std::string* reason = reply_text(reply, "done_reason"))
        r.done_reason = std::string(trim_white_space(*reason));
    r.output_text = std::string(first_scalars(answer, kOutputTextChars));
    r.output_preview = std::string(first_scalars(answer, kOutputPreviewChars));
    r.output_chars = chars;

    const json* done = find_json_member(reply, "done");
    const bool done_is_bool = done && done->is_boolean();
    // Length is judged on the full answer, before the cut. Otherwise an explicit "done": false
    // marks it truncated; a missing or non-boolean "done" does not.
    if (chars > kOutputTextChars || r.done_reason == "max_tokens" || r.done_reason == "length")
        r.output_truncated = true;
    else
        r.output_truncated = done_is_bool && !done->get<bool>();

    const auto eval_count = reply_uint(reply, "eval_count");
    const auto eval_duration = reply_uint(reply, "eval_duration");
    const auto prompt_count = reply_uint(reply, "prompt_eval_count");
    const auto prompt_duration = reply_uint(reply, "prompt_eval_duration");
    const std::uint64_t tokens = eval_count ? *eval_count : quarter_rounded(chars);

    // Ollama gives durations in nanoseconds: 100 tokens over 2000000000 make 2 seconds, so 50.0
    // per second. Without a usable duration, the wall time of the exchange stands in, which also
    // includes loading and prompt reading.
    double seconds = eval_duration && *eval_duration != 0
                         ? static_cast<double>(*eval_duration) / 1e9
                         : std::chrono::duration<double>(elapsed).count();
    // A floor of one millisecond keeps the division below away from zero.
    seconds = std::max(seconds, 0.001);
    r.estimated_tokens_per_second = round_one_decimal(static_cast<double>(tokens) / seconds);
    if (prompt_count && prompt_duration && *prompt_count != 0 && *prompt_duration != 0)
        r.prompt_tokens_per_second = round_one_decimal(
            static_cast<double>(*prompt_count) / (static_cast<double>(*prompt_duration) / 1e9));

    r.estimated_tokens = saturate_u32(tokens);
    // Holds the character-based estimate when the reply gave no count.
    r.eval_count = r.estimated_tokens;
    r.prompt_eval_count = saturate_u32(prompt_count.value_or(0));
    // Whole-number division: anything shorter than a millisecond becomes 0, the same value as a
    // missing duration.
    r.total_duration_ms = reply_uint(reply, "total_duration").value_or(0) / 1'000'000;
    r.load_duration_ms = reply_uint(reply, "load_duration").value_or(0) / 1'000'000;
    r.prompt_eval_duration_ms = prompt_duration.value_or(0) / 1'000'000;
    r.eval_duration_ms = eval_duration.value_or(0) / 1'000'000;

    if (tokens != 0 && eval_duration && *eval_duration != 0) {
        r.measurement_source = "ollama_api";
    } else {
        r.measurement_source = "ollama_api_estimate";
        r.measurement_note = "Ollama n'a pas renvoyé eval_count/eval_duration; débit calculé sur "
                             "le temps total.";
    }
    // A reply without a boolean "done" counts as finished.
    r.success = done_is_bool ? done->get<bool>() : true;
    r.timed_out = false;
    r.elapsed_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    r.created_at_ms = now_ms();
    r.execution_mode = std::string(execution_mode);
    // Stands until apply_runtime_usage replaces it, which happens only if the running-model list
    // gives a placement.
    r.runtime_processor = "unknown";
    return r;
}

// Turns a success that measured nothing into a failure, and leaves existing failures and their
// errors untouched. The answer and counters stay for display; only the speed is reset.
void refuse_unusable_measure(BenchmarkResult& r) {
    if (!r.success)
        return;
    // The command line reports no timing at all; its estimate divides by the
    // run's own wall time, which is what its note says.
    const bool from_api = r.measurement_source != "ollama_cli_estimate";
    std::optional<std::string> reason;
    if (r.output_chars == 0 || r.estimated_tokens == 0)
        reason = "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie.";
    else if (from_api && r.eval_duration_ms == 0 && r.total_duration_ms == 0)
        reason = "Mesure inutilisable : Ollama n'a renvoyé aucune durée de génération.";
    if (!reason)
        return;
    r.success = false;
    r.error = std::move(reason);
    r.estimated_tokens_per_second = 0.0;
}

// Returns nothing when the list has no "models" array, no entry matches, or the entry's size is
// missing or zero. Names are compared trimmed and in lower case.
std::optional<OllamaRuntimeUsage> parse_ollama_ps(const json& list, std::string_view model) {
    const json* models = find_json_member(list, "models");
    if (!models || !models->is_array())
        return std::nullopt;
    const std::string target = fold_lower_utf8(trim_white_space(model));
    const bool target_has_tag = target.find(':') != std::string::npos;

    const json* found = nullptr;
    for (const json& entry : *models) {
        const json* name = find_json_member(entry, "name");
        // "model" is consulted only when "name" is absent; a "name" that is not a string leaves
        // the candidate empty.
        if (!name)
            name = find_json_member(entry, "model");
        std::string candidate;
        if (name && name->is_string())
            candidate = fold_lower_utf8(trim_white_space(name->get<std::string>()));
        // A target without a tag matches any tag: "qwen3" accepts "qwen3:0.6b", while "qwen3:0.6b"
        // needs the exact name. The first match in list order wins.
        const bool matches =
            candidate == target ||
            (!target_has_tag && candidate.substr(0, candidate.find(':')) == target);
        if (matches) {
            found = &entry;
            break;
        }
    }
    if (!found)
        return std::nullopt;

    const std::uint64_t size = reply_uint(*found, "size").value_or(0);
    const std::uint64_t vram = reply_uint(*found, "size_vram").value_or(0);
    if (size == 0)
        return std::nullopt;
    OllamaRuntimeUsage usage;
    usage.size_bytes = size;
    usage.vram_bytes = vram;
    // Scaling by 1000 before rounding keeps one decimal: 948 of 1000 bytes gives 94.8. The clamp
    // holds the result at 100 if the VRAM figure exceeds the size.
    usage.offload_percent = std::clamp(
        std::round(static_cast<double>(vram) / static_cast<double>(size) * 1000.0) / 10.0, 0.0,
        100.0);
    // Zero VRAM is tested on the bytes, not the percentage: 1 byte of 10000 rounds to 0.0 % yet is
    // still "hybrid".
    usage.processor = vram == 0 ? "cpu" : usage.offload_percent >= 95.0 ? "gpu" : "hybrid";
    usage.evidence_source = "ollama_api_ps";
    return usage;
}

void apply_runtime_usage(BenchmarkResult& result, const OllamaRuntimeUsage& usage) {
    result.runtime_model_size_bytes = usage.size_bytes;
    result.runtime_vram_bytes = usage.vram_bytes;
    result.runtime_gpu_offload_percent = usage.offload_percent;
    result.runtime_processor = usage.processor;
    result.runtime_evidence_source = usage.evidence_source;
}

} // namespace kelvanor
