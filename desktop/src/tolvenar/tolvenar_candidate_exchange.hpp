#pragma once
// The candidate run's two exchanges with the local Ollama server: an
// inventory (GET /api/tags) that proves the bound model is installed, then
// one generation (POST /api/chat) that asks for the three game files. Either
// made by the program itself over loopback HTTP ("native") or by curl through
// the local shell runner ("wsl"). Nothing here retries or writes a file.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/tolvenar_candidate_checks.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::size_t kCandidateReplyBytes = 1048576;

struct CandidateGeneration {
    std::uint64_t duration_ms = 0; // the generation exchange, measured here
    std::string content;           // the reply text, untrimmed
    std::uint64_t prompt_eval_count = 0;
    std::uint64_t eval_count = 0;
    std::uint64_t eval_duration_ms = 0;
    std::uint64_t total_duration_ms = 0;
};

// The "wsl" road's own bounds: the inventory's limit and the grace after
// curl's own limit before the program kills it.
struct CandidateExchangeLimits {
    std::chrono::seconds wsl_inventory{15};
    std::chrono::seconds wsl_grace{5};
};

// Compact, keys in byte order, temperature the integer 0; the answer shaped
// as one object of exactly three text members.
json build_ollama_chat_body(std::string_view model, std::string_view prompt);

// Whether an inventory reply lists the model: surrounding blanks and ASCII
// case ignored, and a name without a tag matches any tag of it.
bool ollama_tags_contain_model(const json& tags_reply, std::string_view model);

// The generation record of a chat reply, or why it is none.
Result<CandidateGeneration> parse_ollama_chat_reply(const json& reply,
                                                    std::chrono::milliseconds elapsed);

// Both exchanges on the binding's road, at Ollama's address (OLLAMA_HOST),
// which must name this machine: that is checked before any request.
Result<CandidateGeneration> run_candidate_generation(const CandidateStackBinding& binding,
                                                     const std::string& prompt,
                                                     std::chrono::seconds limit,
                                                     const CandidateExchangeLimits& limits = {});

} // namespace kelvanor
