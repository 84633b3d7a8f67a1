/*
 * Builds the sentence for a refused browser run in two steps. The sandbox's output is first
 * reduced to a quote, a missing tool plus words, and the quote is then worded with one evaluator's
 * sentences. A caller can also fill in a quote itself, so the wording step relies on nothing but
 * the quote's fields.
 */
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {

namespace {

constexpr std::size_t kQuotedWords = 24;

} // namespace

RefusalQuote quoted_output(std::string_view output_bytes) {
    const std::string text = decode_process_output(output_bytes).value_or(std::string());
    RefusalQuote quote;
    for (const JudgeCode tool :
         {JudgeCode::chromium_runtime_missing, JudgeCode::bubblewrap_missing}) {
        // The loop order decides, not the position in the output: once Chromium is found,
        // bubblewrap is no longer looked for.
        if (!quote.missing_tool && text.find(judge_code_word(tool)) != std::string::npos) {
            quote.missing_tool = tool;
        }
    }
    for (const std::string_view word : split_white_space(text)) {
        quote.words.emplace_back(word);
    }
    return quote;
}

std::string worded_refusal(const RefusalSentences& sentences, const RefusalQuote& quote,
                           TimeLimit limit) {
    if (limit == TimeLimit::reached) {
        return std::string(sentences.timed_out);
    }
    if (quote.missing_tool == JudgeCode::chromium_runtime_missing) {
        return std::string(sentences.chromium_missing);
    }
    if (quote.missing_tool == JudgeCode::bubblewrap_missing) {
        return std::string(sentences.bubblewrap_missing);
    }
    std::string text(sentences.refused);
    if (quote.words.empty()) {
        return text + ".";
    }
    text += ":";
    // The quote holds every word; only the sentence is cut.
    for (std::size_t i = 0; i < quote.words.size() && i < kQuotedWords; ++i) {
        text += " ";
        text += quote.words[i];
    }
    return text;
}

} // namespace kelvanor
