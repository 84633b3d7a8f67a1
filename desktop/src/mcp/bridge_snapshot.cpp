/*
 * Decides whether a snapshot may be served and turns an accepted one into fixed texts. The checks
 * run from the outer document inwards (schema, flags, MCP surface, passport, seal) and TRY returns
 * the first failure, so their order decides which message the user sees. Freezing runs the same
 * validation first, then derives the passport, models and handoff texts from the same snapshot.
 */
#include "mcp/bridge_snapshot.hpp"

#include "core/canonical_json.hpp"
#include "mcp/bridge_served_record.hpp"
#include "mcp/bridge_snapshot_record.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The backend's own documents use the backend's float form.
std::string snapshot_text_of(const json& value) {
    return canonical_text(value, FloatForm::canonical);
}

Result<void> check_mcp_tools(const BridgeSnapshotRecord& snapshot) {
    if (!snapshot.mcp_tools)
        return fail("Liste des outils MCP locale invalide.");
    const auto& tools = *snapshot.mcp_tools;
    // Equal size plus every expected name present means the same set, in any order and without
    // repeats. With eight entries where the last repeats the first, the size matches but one name
    // is missing, so the list is refused.
    bool complete = tools.size() == kBridgeToolNames.size();
    for (std::string_view name : kBridgeToolNames)
        complete = complete && std::find(tools.begin(), tools.end(), name) != tools.end();
    if (!complete)
        return fail("Catalogue des outils MCP local incomplet.");
    return {};
}

} // namespace

Result<void> check_snapshot_flag(const JsonFlag& flag) {
    if (flag.holds())
        return {};
    return fail("Contrat local invalide: " + std::string(flag.pointer) + " doit valoir " +
                (flag.expected ? "true" : "false") + ".");
}

Result<void> validate_capability_passport(const PassportRecord& passport) {
    if (passport.document_kind != "capability_snapshot")
        return fail("Type de document de capacites invalide.");
    if (passport.passport_version != "1.6.0")
        return fail("Version de l'instantane de capacites invalide.");
    // One message covers the four values, so it does not tell which of them differed.
    if (passport.assurance_level != "self_consistency_only" ||
        passport.assurance_producer_layer != "shell_webview" ||
        passport.assurance_digest_generated_by != "web_crypto_sha256" ||
        passport.integrity_verification_semantics != "coherence_not_provenance")
        return fail("Niveau d'assurance de l'instantane invalide.");
    for (const JsonFlag& flag : passport.bridge_flags)
        TRY(check_snapshot_flag(flag));
    return {};
}

Result<void> verify_passport_integrity(const json& passport, const PassportRecord& read) {
    if (read.integrity_algorithm != "SHA-256")
        return fail("Algorithme du checksum de l'instantane invalide.");
    if (read.integrity_canonicalization != "recursive-key-sort-json-v1")
        return fail("Canonicalisation de l'instantane invalide.");
    // A missing digest becomes an empty text, which the hex check below refuses. Upper-case
    // letters are lowered first, so a digest spelled either way compares equal.
    std::string digest = read.integrity_digest.value_or("");
    for (char& c : digest)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!is_sha256_hex(digest))
        return fail("Checksum SHA-256 de l'instantane invalide.");
    // The digest is stored inside "integrity" and cannot cover itself, so that member is removed
    // from a copy before hashing. The caller's passport stays whole, because it is served with its
    // seal.
    json unsealed = passport;
    if (unsealed.is_object())
        unsealed.erase("integrity");
    if (canonical_document_digest(unsealed, FloatForm::ecmascript) != digest)
        return fail("Coherence de l'instantane non verifiee.");
    return {};
}

Result<std::string> validate_capability_bridge_payload(const json& snapshot) {
    const BridgeSnapshotRecord read = read_bridge_snapshot(snapshot);
    // The texts read here are optionals, and an empty one differs from any literal, so an absent
    // member is refused just like a wrong one.
    if (read.schema != "kelvanor.local_capability_bridge.v1" || !read.is_object)
        return fail("Schema de passerelle locale invalide.");
    if (read.contract_version != "2026-07-27")
        return fail("Version de contrat local invalide.");
    for (const JsonFlag& flag : read.flags)
        TRY(check_snapshot_flag(flag));
    if (read.mcp_transport != "streamable_http")
        return fail("Transport MCP local invalide.");
    if (read.mcp_protocol_version != "2025-11-25")
        return fail("Version de protocole MCP locale invalide.");
    TRY(check_mcp_tools(read));
    if (read.passport_schema != "kelvanor.ai_capability_passport.v1")
        return fail("Schema de l'instantane de capacites invalide.");
    // Dereferencing is allowed only after the schema check above: a text found at /passport/schema
    // proves that /passport exists. Moving this line before that check could dereference null.
    const PassportRecord passport = read_passport(*read.passport);
    TRY(validate_capability_passport(passport));
    TRY(verify_passport_integrity(*read.passport, passport));
    // The limit applies to the bytes of the text that is returned, not to the caller's spelling.
    // Exactly 1048576 bytes pass and 1048577 are refused.
    std::string text = snapshot_text_of(snapshot);
    if (text.size() > kBridgeSnapshotMaxBytes)
        return fail("Instantane local trop volumineux: " + std::to_string(text.size()) +
                    " octets (maximum " + std::to_string(kBridgeSnapshotMaxBytes) + ").");
    return text;
}

Result<std::shared_ptr<const FrozenBridgeItems>> freeze_bridge_snapshot(const json& snapshot) {
    auto items = std::make_shared<FrozenBridgeItems>();
    items->snapshot_text = TRY(validate_capability_bridge_payload(snapshot));
    const BridgeServedRecord served = read_bridge_served(snapshot);
    items->passport_text = snapshot_text_of(served.passport);
    items->models_text = snapshot_text_of(json{{"schema", "kelvanor.local_capability_models.v1"},
                                               {"read_only", true},
                                               {"installed_models", served.installed_models},
                                               {"recommendation", served.recommendation}});
    items->handoff_text = snapshot_text_of(json{{"schema", "kelvanor.local_drelmont_handoff.v1"},
                                                {"read_only", true},
                                                {"handoff", served.drelmont}});
    // A parsed copy is kept beside the texts, so later changes to the caller's document do not
    // reach the frozen items.
    items->snapshot = snapshot;
    // The pointer becomes one to const here, so holders of the result cannot alter the items
    // through it.
    return std::shared_ptr<const FrozenBridgeItems>(std::move(items));
}

} // namespace kelvanor
