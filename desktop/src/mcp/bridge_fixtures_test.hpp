#pragma once
// A valid bridge snapshot for tests, and the page's seal for a passport a
// test changed (its number form).
#include "core/canonical_json.hpp"
#include "mcp/bridge_snapshot.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <filesystem>

namespace kelvanor::test {

inline json seal_passport(json passport) {
    passport.erase("integrity");
    const std::string digest = canonical_document_digest(passport, FloatForm::ecmascript);
    passport["integrity"] = {{"algorithm", "SHA-256"},
                             {"canonicalization", "recursive-key-sort-json-v1"},
                             {"scope", "canonical_document_without_integrity"},
                             {"digest", digest},
                             {"identity_signature", false},
                             {"verification_semantics", "coherence_not_provenance"},
                             {"statement", "Cohérence JSON seulement."}};
    return passport;
}

// The snapshot the page builds around the passport it builds and seals,
// committed by the page's tests (desktop/tests/fixtures/mcp), so the bridge
// is checked against what the panel really sends.
inline json bridge_snapshot() {
    static const json snapshot = [] {
        const char* root = std::getenv("KELVANOR_SOURCE_DIR");
        return json::parse(read_text_file(std::filesystem::path(root ? root : ".") /
                                          "desktop/tests/fixtures/mcp/page-bridge-snapshot.json"));
    }();
    return snapshot;
}

inline json bridge_passport() {
    return bridge_snapshot().at("passport");
}

} // namespace kelvanor::test
