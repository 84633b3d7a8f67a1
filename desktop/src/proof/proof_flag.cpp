#include "proof/proof_flag.hpp"

#include "core/json_pointer_lookup.hpp"

#include <string>

namespace kelvanor {

std::vector<ProofFlag> read_proof_flags(const json& document,
                                        std::span<const ProofFlagRule> rules) {
    std::vector<ProofFlag> flags;
    flags.reserve(rules.size());
    for (const ProofFlagRule& rule : rules)
        flags.push_back({rule.pointer, rule.expected,
                         json_optional_bool(find_json_pointer(document, rule.pointer))});
    return flags;
}

Result<void> require_proof_flag(const ProofFlag& flag) {
    if (flag.found == flag.expected)
        return {};
    return fail("Contrat de preuve invalide: " + std::string(flag.pointer) + " doit valoir " +
                (flag.expected ? "true" : "false") + ".");
}

} // namespace kelvanor
