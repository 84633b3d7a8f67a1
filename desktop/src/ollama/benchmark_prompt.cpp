/*
 * Settles what text and time limit go with a benchmark or a chat, and words the dialog shown
 * before a benchmark. Prompts are trimmed first, then replaced when empty or cut by Unicode scalar
 * rather than by byte. The consent text goes through the same time clamp and the same standard
 * prompt, so the limit it shows is the one the clamp yields. The functions keep no state and can
 * be called in any order.
 */
#include "ollama/benchmark_prompt.hpp"

#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>

namespace kelvanor {

std::string standard_benchmark_prompt() {
    return std::string(kStandardQuestion) + std::string(kAnswerInstruction);
}

// A missing protocol and an unknown one both give nullopt, so the result alone does not tell them
// apart.
std::optional<std::uint32_t> protocol_num_predict(const std::optional<std::string>& protocol) {
    if (!protocol)
        return std::nullopt;
    if (*protocol == "kelvanor.recommendation.v2")
        return 224;
    if (*protocol == "arena_objective_v1" || *protocol == "kelvanor.autopilot.v1" ||
        *protocol == "kelvanor.arena.objective.v1" ||
        *protocol == "kelvanor.private_workload_pack.v1")
        return 192;
    return std::nullopt;
}

// A recognised prompt goes out alone, up to 3000 characters; any other keeps 500 and gains the
// instruction. With a blank prompt the first form is the bare standard question, the second equals
// standard_benchmark_prompt().
std::string benchmark_prompt(const std::optional<std::string>& prompt, bool recognised) {
    std::string text(trim_white_space(prompt.value_or("")));
    if (text.empty())
        text = kStandardQuestion;
    if (recognised)
        return std::string(first_scalars(text, 3000));
    // Cut before appending, even when the prompt already ends with the
    // instruction: the page predicts the sent prompt by this same rule.
    return std::string(first_scalars(text, 500)) + std::string(kAnswerInstruction);
}

// An absent limit is not the same as zero: nothing gives 45, while 0 is clamped up to 5.
std::uint64_t benchmark_time_limit_seconds(std::optional<std::uint64_t> requested) {
    return requested ? std::clamp<std::uint64_t>(*requested, 5, 180) : 45;
}

std::uint64_t chat_time_limit_seconds(std::optional<std::uint64_t> requested) {
    return requested ? std::clamp<std::uint64_t>(*requested, 5, 300) : 90;
}

Result<std::string> chat_prompt(const std::optional<std::string>& prompt) {
    // Trimming comes before the cut, so leading blanks use up none of the 2000 characters.
    const std::string question(first_scalars(trim_white_space(prompt.value_or("")), 2000));
    if (question.empty())
        return fail(std::string(kInvalidPromptText));
    return "Réponds en français, clairement et directement.\n\n" + question;
}

Result<ConfirmDialog> benchmark_consent_text(const BenchmarkRequest& request) {
    // A refused name returns here, before any text is built. The dialog shows the validated name,
    // not the raw request field.
    const std::string model = TRY(validate_ollama_model_name(request.model));
    // The native runtime is the one of the machine the program runs on.
    const std::string runtime = requested_ollama_runtime(request.runtime) == OllamaRuntime::wsl
                                    ? "Ollama WSL"
                                    : "Ollama Linux";
    const std::string mode = request.force_cpu.value_or(false)
                                 ? "CPU seul, GPU désactivé pour ce test"
                                 : "automatique, accélération GPU si disponible";
    const std::uint64_t seconds = benchmark_time_limit_seconds(request.timeout_seconds);

    const std::string prompt(trim_white_space(request.prompt.value_or("")));
    // Counts the trimmed prompt before any cut, in characters as a reader sees accented text, not
    // in bytes.
    const std::string chars = std::to_string(count_scalars(prompt));
    std::string kind;
    // The empty case must be tested first: it shows no count, and would otherwise be labelled a
    // custom prompt of 0 characters.
    if (prompt.empty())
        kind = "court standard Kelvanor";
    else if (prompt == kStandardQuestion || prompt == standard_benchmark_prompt())
        kind = "standard Benchmark Commons (" + chars + " caractères)";
    else
        kind = "personnalisé (" + chars + " caractères)";

    ConfirmDialog dialog;
    dialog.title = "Autoriser le benchmark local";
    dialog.message = "Lancer maintenant ce benchmark local ?\n"
                     "\n"
                     "Modèle : " +
                     model +
                     "\n"
                     "Runtime : " +
                     runtime +
                     "\n"
                     "Mode : " +
                     mode +
                     "\n"
                     "Durée maximale : " +
                     std::to_string(seconds) +
                     " secondes\n"
                     "Prompt : " +
                     kind +
                     "\n"
                     "\n"
                     "Le modèle doit déjà être installé. Cette commande ne télécharge rien et "
                     "n'envoie rien au cloud.\n"
                     "Le test peut mobiliser fortement le CPU, le GPU et la mémoire pendant la "
                     "mesure.";
    dialog.confirm_label = "Lancer le test";
    dialog.cancel_label = "Annuler";
    return dialog;
}

} // namespace kelvanor
