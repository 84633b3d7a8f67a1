#pragma once
// Owners' documents for the claims arms, shaped as their features write
// them, sealed in the test with the core seal helpers, and the owners'
// validators as test functions that accept or refuse.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <functional>
#include <regex>
#include <string>

namespace kelvanor::test {

// The stack arena's documents normalise integral floats and state that
// their digest is no signature; every other owner seals the shared block.
enum class OwnerSeal { shared, stack };

inline json seal_owner_document(json document, OwnerSeal kind = OwnerSeal::shared) {
    const IntegrityOptions options{.normalize = kind == OwnerSeal::stack,
                                   .provenance_fields = kind == OwnerSeal::stack,
                                   .form = FloatForm::canonical};
    auto sealed =
        seal_document(std::move(document), options, {"invalid", "missing", "mismatch", "kind"});
    EXPECT_TRUE(sealed.has_value());
    return sealed ? std::move(*sealed) : json();
}

// `<name>.json` of the owners' fixture folder, changed by `change`, then sealed.
inline json owner_document(const std::string& name, const std::function<void(json&)>& change = {},
                           OwnerSeal kind = OwnerSeal::shared) {
    json document = json::parse(read_text_file(evidence_fixture("owners/" + name + ".json")));
    if (change)
        change(document);
    return seal_owner_document(std::move(document), kind);
}

// "@x" inside a JSON text stands for 64 times the hex digit x.
inline json with_digests(const std::string& text) {
    static const std::regex placeholder("@([0-9a-f])");
    std::string expanded;
    std::sregex_iterator it(text.begin(), text.end(), placeholder), end;
    std::size_t last = 0;
    for (; it != end; ++it) {
        expanded.append(text, last, static_cast<std::size_t>(it->position()) - last);
        expanded.append(64, (*it)[1].str()[0]);
        last = static_cast<std::size_t>(it->position() + it->length());
    }
    expanded.append(text, last);
    return json::parse(expanded);
}

inline const EvidenceSourceValidator& accepting_owner() {
    static const EvidenceSourceValidator validator = [](const json&) -> Result<void> { return {}; };
    return validator;
}

inline constexpr const char* kOwnerRefusal = "Refus du proprietaire de la source.";

inline const EvidenceSourceValidator& refusing_owner() {
    static const EvidenceSourceValidator validator = [](const json&) -> Result<void> {
        return fail(kOwnerRefusal);
    };
    return validator;
}

} // namespace kelvanor::test
