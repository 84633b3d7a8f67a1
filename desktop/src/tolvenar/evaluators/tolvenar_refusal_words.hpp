#pragma once
// The evaluators' own words for a refused browser run, kept beside the
// judge's code for whoever reads the run: the time limit, a tool the
// sandbox lacks, or a few words of what the run met. They never quote the
// browser's log: only the sandbox script's output and the failure the
// driver found, as values.
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// One evaluator's sentences.
struct RefusalSentences {
    std::string_view timed_out;
    std::string_view chromium_missing;
    std::string_view bubblewrap_missing;
    // The start of a refusal, followed by "." or by ": " and its words.
    std::string_view refused;
};

inline constexpr RefusalSentences kVisibleRefusal{
    "L'evaluateur navigateur Tolvenar interrompu par le timeout.",
    "Chromium headless manque dans Linux/WSL. Installe Chromium dans ce runtime avant "
    "d'executer le code Tolvenar.",
    "Bubblewrap manque dans Linux/WSL. Le code candidat ne sera pas execute sans isolation "
    "validee.",
    "L'evaluateur navigateur Tolvenar a refuse le navigateur isole"};

inline constexpr RefusalSentences kPreflightRefusal{
    "Le preflight Tolvenar interrompu par le timeout.", kVisibleRefusal.chromium_missing,
    kVisibleRefusal.bubblewrap_missing, "Le preflight Tolvenar a refuse le navigateur isole"};

inline constexpr RefusalSentences kHoldoutRefusal{
    "L'evaluateur holdout Tolvenar a depasse son timeout.",
    "Chromium headless manque dans Linux/WSL pour le holdout Tolvenar.",
    "Bubblewrap manque dans Linux/WSL. Le holdout ne sera pas execute sans isolation.",
    "L'evaluateur holdout Tolvenar a refuse la soumission"};

// What a refusal quotes: the tool the sandbox lacks (bubblewrap_missing or
// chromium_runtime_missing), and words in the order they are quoted.
struct RefusalQuote {
    std::optional<JudgeCode> missing_tool;
    std::vector<std::string> words;
};

// The sandbox's own output as a quote: the tool it names as missing
// (Chromium before bubblewrap) and its words. Output that does not decode
// quotes nothing.
RefusalQuote quoted_output(std::string_view output_bytes);

// Whether a refusal reads as the run's time limit.
enum class TimeLimit { kept, reached };

inline TimeLimit time_limit(bool timed_out) {
    return timed_out ? TimeLimit::reached : TimeLimit::kept;
}

// The time limit first, then a missing tool, then at most 24 of the words.
std::string worded_refusal(const RefusalSentences& sentences, const RefusalQuote& quote,
                           TimeLimit limit);

} // namespace kelvanor
