/*
 * Decides whether a benchmark proof may be sent as it stands, and answers the first failed check's
 * text otherwise. The checks go from the outer shape inwards: object, envelope schema, the parts'
 * schemas, then private keys at any depth, with the size of the written text last. The key walk is
 * the one the passport check uses, given this envelope's own key set.
 */
#include "proof/benchmark_envelope.hpp"

#include "proof/passport_check.hpp"

#include <array>
#include <string>

namespace kelvanor {
namespace {

// The engine's forbidden proof keys: whole keys only, after lowering ASCII.
constexpr std::array<std::string_view, 16> kPrivateEnvelopeKeys = {
    "hostname",   "host_name", "file_path",     "machine_key",    "path",  "ip",
    "user_agent", "prompt",    "output",        "output_preview", "email", "token",
    "cookie",     "account",   "authorization", "output_text",
};

} // namespace

bool find_private_envelope_field(const json& value) {
    return find_key_at_any_depth(value, kPrivateEnvelopeKeys);
}

Result<void> check_envelope_part(const json& envelope, std::string_view key,
                                 std::string_view schema) {
    const auto found = envelope.find(key);
    if (found == envelope.end())
        return fail("Preuve benchmark incomplète : " + std::string(key) + " absent.");
    if (!found->is_object())
        return fail("Schéma de preuve benchmark refusé : " + std::string(key) + ".");
    const auto member = found->find("schema");
    // get_ref throws on a value that is not a string, so the type test must stand before it.
    if (member == found->end() || !member->is_string() ||
        member->get_ref<const std::string&>() != schema)
        return fail("Schéma de preuve benchmark refusé : " + std::string(key) + ".");
    return {};
}

Result<json> check_benchmark_proof_envelope(const json& proof) {
    if (proof.is_null())
        return json(nullptr);
    if (!proof.is_object())
        return fail("Enveloppe de preuve benchmark invalide.");
    const auto schema = proof.find("schema");
    if (schema == proof.end() || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kBenchmarkEnvelopeSchema)
        return fail("Schéma d'enveloppe de preuve benchmark refusé.");
    TRY(check_envelope_part(proof, "protocol", "kelvanor.benchmark_protocol.v2"));
    TRY(check_envelope_part(proof, "bottleneck", "kelvanor.bottleneck_explainer.v1"));
    // A present `decision` is checked even when it is null: contains sees the key, and null is
    // then refused as not being an object.
    if (proof.contains("decision"))
        TRY(check_envelope_part(proof, "decision", "kelvanor.measured_decision.v1"));
    TRY(check_envelope_part(proof, "proof_card", "kelvanor.proof_card.v1"));
    if (find_private_envelope_field(proof))
        return fail("Enveloppe de preuve refusée : donnée privée ou contenu brut.");
    std::string text;
    try {
        // dump throws on a text that is not valid UTF-8, such as the single byte 0xff; the catch
        // turns that into an ordinary refusal.
        text = proof.dump();
    } catch (const json::exception& error) {
        return fail(std::string("Preuve benchmark illisible: ") + error.what());
    }
    // The limit is inclusive: 49152 bytes pass and 49153 do not.
    if (text.size() > kBenchmarkEnvelopeMaxBytes)
        return fail("Enveloppe de preuve benchmark trop volumineuse.");
    return proof;
}

} // namespace kelvanor
