#include "mcp/bridge_snapshot.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "mcp/bridge_snapshot_record.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The backend's own documents use the backend's float form.
std::string snapshot_text_of(const json& value) {
    return canonical_text(value, FloatForm::canonical);
}

// The assurances the passport must not claim, and the one it must.
constexpr std::array<JsonFlagRule, 7> kPassportFlags{{
    {"/assurance/backend_rederived", false},
    {"/assurance/os_key_attested", false},
    {"/assurance/machine_identity_proven", false},
    {"/assurance/owner_identity_proven", false},
    {"/assurance/provenance_verified", false},
    {"/integrity/identity_signature", false},
    {"/assurance/portable_unsigned_json", true},
}};

Result<void> check_mcp_tools(const BridgeSnapshotRecord& snapshot) {
    if (!snapshot.mcp_tools)
        return fail("Liste des outils MCP locale invalide.");
    const auto& tools = *snapshot.mcp_tools;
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

Result<void> validate_capability_passport(const json& passport) {
    if (!json_text_is(passport, "/document_kind", "capability_snapshot"))
        return fail("Type de document de capacites invalide.");
    if (!json_text_is(passport, "/passport_version", "1.6.0"))
        return fail("Version de l'instantane de capacites invalide.");
    for (const auto& [pointer, expected] :
         {std::pair{"/assurance/level", "self_consistency_only"},
          std::pair{"/assurance/producer_layer", "shell_webview"},
          std::pair{"/assurance/digest_generated_by", "web_crypto_sha256"},
          std::pair{"/integrity/verification_semantics", "coherence_not_provenance"}}) {
        if (!json_text_is(passport, pointer, expected))
            return fail("Niveau d'assurance de l'instantane invalide.");
    }
    for (const JsonFlag& flag : read_json_flags(passport, kPassportFlags))
        TRY(check_snapshot_flag(flag));
    return {};
}

Result<void> verify_passport_integrity(const json& passport) {
    if (!json_text_is(passport, "/integrity/algorithm", "SHA-256"))
        return fail("Algorithme du checksum de l'instantane invalide.");
    if (!json_text_is(passport, "/integrity/canonicalization", "recursive-key-sort-json-v1"))
        return fail("Canonicalisation de l'instantane invalide.");
    const json* stored = find_json_pointer(passport, "/integrity/digest");
    std::string digest = stored && stored->is_string() ? stored->get<std::string>() : "";
    for (char& c : digest)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!is_sha256_hex(digest))
        return fail("Checksum SHA-256 de l'instantane invalide.");
    json unsealed = passport;
    if (unsealed.is_object())
        unsealed.erase("integrity");
    if (canonical_document_digest(unsealed, FloatForm::ecmascript) != digest)
        return fail("Coherence de l'instantane non verifiee.");
    return {};
}

Result<std::string> validate_capability_bridge_payload(const json& snapshot) {
    const BridgeSnapshotRecord read = read_bridge_snapshot(snapshot);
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
    const json& passport = *read.passport;
    TRY(validate_capability_passport(passport));
    TRY(verify_passport_integrity(passport));
    std::string text = snapshot_text_of(snapshot);
    if (text.size() > kBridgeSnapshotMaxBytes)
        return fail("Instantane local trop volumineux: " + std::to_string(text.size()) +
                    " octets (maximum " + std::to_string(kBridgeSnapshotMaxBytes) + ").");
    return text;
}

Result<std::shared_ptr<const FrozenBridgeItems>> freeze_bridge_snapshot(const json& snapshot) {
    auto items = std::make_shared<FrozenBridgeItems>();
    items->snapshot_text = TRY(validate_capability_bridge_payload(snapshot));
    items->passport_text = snapshot_text_of(snapshot.at("passport"));
    const auto member = [&snapshot](const char* key, json absent) {
        auto it = snapshot.find(key);
        return it == snapshot.end() ? absent : *it;
    };
    items->models_text =
        snapshot_text_of(json{{"schema", "kelvanor.local_capability_models.v1"},
                              {"read_only", true},
                              {"installed_models", member("installed_models", json::array())},
                              {"recommendation", member("recommendation", nullptr)}});
    items->handoff_text = snapshot_text_of(json{{"schema", "kelvanor.local_drelmont_handoff.v1"},
                                                {"read_only", true},
                                                {"handoff", member("drelmont", nullptr)}});
    items->snapshot = snapshot;
    return std::shared_ptr<const FrozenBridgeItems>(std::move(items));
}

} // namespace kelvanor
