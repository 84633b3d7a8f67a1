#pragma once
// The fixed flags of a proof document: booleans that must hold one exact
// value (a privacy promise kept, an assurance a local export cannot give).
// Each is read once with the path its refusal names.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvanor {

struct ProofFlagRule {
    std::string_view pointer;
    bool expected = false;
};

struct ProofFlag {
    std::string_view pointer;
    bool expected = false;
    std::optional<bool> found; // none when absent or not a boolean
};

// The flags of `rules`, in their order, as `document` holds them.
std::vector<ProofFlag> read_proof_flags(const json& document, std::span<const ProofFlagRule> rules);

// Nothing when the flag holds the JSON boolean it must, else
// "Contrat de preuve invalide: <pointer> doit valoir <true|false>.".
Result<void> require_proof_flag(const ProofFlag& flag);

} // namespace kelvanor
