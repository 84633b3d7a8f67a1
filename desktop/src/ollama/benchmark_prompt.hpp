#pragma once
// What a benchmark or a chat asks the model, how long it may take, and what
// the consent dialog tells the user before a benchmark measures anything.
#include "core/result.hpp"
#include "ollama/benchmark_records.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStandardQuestion =
    "Pourquoi la VRAM est importante pour un LLM local ?";
// Appended to a plain (unrecognised protocol) benchmark prompt.
inline constexpr std::string_view kAnswerInstruction =
    "\nRéponse finale uniquement, une phrase courte en français.";
// The standard question followed by the instruction: the prompt the benchmark
// commons compares results on.
std::string standard_benchmark_prompt();

// The protocols that pin a longer prompt and output; compared byte for byte.
// Their `num_predict`, or nothing for any other protocol.
std::optional<std::uint32_t> protocol_num_predict(const std::optional<std::string>& protocol);

std::string benchmark_prompt(const std::optional<std::string>& prompt, bool recognised);

// Whole seconds: the benchmark 45 by default within 5..180, the chat 90 by
// default within 5..300.
std::uint64_t benchmark_time_limit_seconds(std::optional<std::uint64_t> requested);
std::uint64_t chat_time_limit_seconds(std::optional<std::uint64_t> requested);

// The chat module's answer to a question it cannot ask: an empty one, or one
// that no exchange can carry whole (holding NUL).
inline constexpr std::string_view kInvalidPromptText =
    "Question requise pour interroger le modele.";

// The chat's full prompt: the French instruction and the trimmed question cut
// to 2000 characters; an empty question is refused.
Result<std::string> chat_prompt(const std::optional<std::string>& prompt);

// The four texts of the consent dialog, or the model name's refusal.
Result<ConfirmDialog> benchmark_consent_text(const BenchmarkRequest& request);

} // namespace kelvanor
