/*
 * Builds, identifies and checks two sealed JSON documents: the hidden suite and the receipt
 * derived from it. Generation turns the caller's entropy into a nonce and distinct seeds, computes
 * the suite id over them, seals the document and passes it through the same validator that stored
 * suites face. The receipt builder validates its suite first, then copies out the id, the digest
 * and counts, and seals the result with a digest of its own. No state is kept between calls, and a
 * validator stops at the first check that refuses.
 */
#include "tolvenar/hidden_suite.hpp"

#include "core/canonical_json.hpp"
#include "core/json_flags.hpp"
#include "core/json_pointer_lookup.hpp"
#include "run_road/run_id.hpp"

#include <algorithm>
#include <set>

namespace kelvanor {

namespace {

constexpr std::string_view kContractText = "Contrat Hidden Suite non conforme.";
constexpr std::string_view kReceiptText = "Recu Hidden Suite non conforme.";
constexpr std::string_view kReceiptIdentityText = "Identite du recu Hidden Suite invalide.";
// A drawn seed is x % 4000000000 + 100000, so it lies in 100000..4000099999 before any collision
// step. Validation enforces the floor but sets no ceiling, because stepping past a duplicate can
// go above that range.
constexpr std::uint64_t kSeedModulus = 4000000000;
constexpr std::uint64_t kSeedFloor = 100000;

// What the suite and its receipt promise they are not: returned, encrypted,
// or kept from the worker and the evaluator.
constexpr JsonFlagRule kSuiteFlags[] = {
    {"/privacy/hidden_seeds_returned", false}, {"/privacy/private_checks_returned", false},
    {"/security/encrypted_at_rest", false},    {"/isolation/worker_access_blocked", false},
    {"/isolation/evaluator_isolated", false},
};
constexpr JsonFlagRule kReceiptFlags[] = {
    {"/privacy/suite_contents_returned", false},    {"/privacy/hidden_seeds_returned", false},
    {"/privacy/private_check_ids_returned", false}, {"/privacy/vault_path_returned", false},
    {"/security/encrypted_at_rest", false},         {"/security/worker_access_blocked", false},
    {"/security/evaluator_isolated", false},
};

// Generation writes this array and validation compares against it, so both take content and order
// from kPrivateCheckIds. Editing that list makes suites stored earlier fail validation.
json fixed_check_ids() {
    json ids = json::array();
    for (const std::string_view id : kPrivateCheckIds)
        ids.push_back(id);
    return ids;
}

IntegrityTexts integrity_texts(std::string_view label) {
    const std::string name(label);
    return {"Document Hidden Suite invalide.", "Empreinte " + name + " absente ou invalide.",
            "Empreinte " + name + " incoherente.", ""};
}

// Looser than what generation produces: it asks for the lower-case prefix, 3 to 64 characters in
// total and ASCII letters, digits, '_' or '-'. The bare "hs-" therefore passes, while "HS-abc" and
// "hs-a.b" do not.
bool valid_receipt_suite_id(const json& value) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < 3 || text.size() > 64 || !text.starts_with("hs-"))
        return false;
    return std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

} // namespace

// Skipped elements shorten the result, and validate_hidden_suite relies on that: comparing lengths
// reveals an element of the wrong type. A value that is not an array gives an empty list.
std::vector<std::uint64_t> collect_unsigned_integers(const json& elements) {
    std::vector<std::uint64_t> out;
    if (!elements.is_array())
        return out;
    for (const json& item : elements) {
        if (auto value = json_whole_count(&item))
            out.push_back(*value);
    }
    return out;
}

// Generation and validation both go through here, so a stored id can be recomputed from the
// suite's own members. The creation time is not part of the identity: the same entropy and count
// give the same id at any time.
std::string hidden_suite_id(const json& nonce_text, const json& seeds, const json& check_ids) {
    const json identity = {
        {"benchmark_id", kTolvenarBenchmarkId},
        {"seal_nonce_hex", nonce_text},
        {"hidden_seeds", seeds},
        {"private_checks", check_ids},
    };
    return make_run_id("hs-", identity);
}

Result<json> attach_hidden_suite_integrity(json document) {
    return seal_document(std::move(document), {}, integrity_texts("de la Hidden Suite"));
}

Result<std::string> check_hidden_suite_integrity(const json& document, std::string_view label) {
    TRY(check_document_integrity(document, {}, integrity_texts(label)));
    // Indexing a const JSON object requires the member to exist, so the digest is read only after
    // the check has accepted it.
    return document["integrity"]["digest"].get<std::string>();
}

Result<json> generate_hidden_suite(std::span<const std::uint8_t> entropy, std::size_t seed_count,
                                   std::uint64_t created_at_ms) {
    // The count is tested first, so the size formula only runs for 3 to 16 seeds and cannot
    // overflow. Five seeds need 32 + 5 * 8 = 72 bytes; a longer buffer is accepted and its tail
    // ignored.
    if (seed_count < kMinHiddenSeeds || seed_count > kMaxHiddenSeeds ||
        entropy.size() < hidden_suite_entropy_bytes(seed_count))
        return fail("Entropie Hidden Suite insuffisante.");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (std::size_t i = 0; i < 32; ++i) {
        nonce.push_back(kHex[entropy[i] >> 4]);
        nonce.push_back(kHex[entropy[i] & 0x0f]);
    }
    std::vector<std::uint64_t> drawn;
    for (std::size_t i = 0; i < seed_count; ++i) {
        std::uint64_t x = 0;
        // Little-endian: byte b lands at bit 8 * b. The cast must come before the shift, since a
        // promoted byte is only an int and shifts go up to 56.
        for (std::size_t b = 0; b < 8; ++b)
            x |= static_cast<std::uint64_t>(entropy[32 + 8 * i + b]) << (8 * b);
        std::uint64_t candidate = x % kSeedModulus + kSeedFloor;
        // Duplicates step upward until free, so three all-zero groups give 100000, 100001 and
        // 100002. At most 15 seeds come before the last one, so the loop ends within 15 steps.
        while (std::ranges::find(drawn, candidate) != drawn.end())
            ++candidate;
        drawn.push_back(candidate);
    }
    json seeds = json::array();
    for (const std::uint64_t seed : drawn)
        seeds.push_back(seed);
    const json checks = fixed_check_ids();
    // Braced initializers are evaluated left to right, so suite_id is computed from seeds before
    // the later entry moves them away. Keep suite_id above hidden_seeds.
    json suite = {
        {"schema", kHiddenSuiteSchema},
        {"contract_version", kTolvenarContractVersion},
        {"suite_id", hidden_suite_id(nonce, seeds, checks)},
        {"benchmark", {{"id", kTolvenarBenchmarkId}, {"version", kTolvenarBenchmarkVersion}}},
        {"created_at_ms", created_at_ms},
        {"storage", "local_app_data"},
        {"seal_nonce_hex", nonce},
        {"hidden_seeds", std::move(seeds)},
        {"private_checks", checks},
        {"privacy",
         {{"hidden_seeds_returned", false},
          {"private_checks_returned", false},
          {"vault_path_returned", false}}},
        {"security", {{"encrypted_at_rest", false}, {"os_user_permissions_only", true}}},
        {"isolation", {{"worker_access_blocked", false}, {"evaluator_isolated", false}}},
    };
    suite = TRY(attach_hidden_suite_integrity(std::move(suite)));
    // The finished suite must pass the validator that every later read applies, so a mismatch
    // between builder and validator shows up here and not after the suite has been stored.
    TRY(validate_hidden_suite(suite));
    return suite;
}

Result<void> validate_hidden_suite(const json& suite) {
    const bool contract = json_text_is(suite, "/schema", kHiddenSuiteSchema) &&
                          json_text_is(suite, "/benchmark/id", kTolvenarBenchmarkId) &&
                          json_text_is(suite, "/storage", "local_app_data") &&
                          json_flags_hold(read_json_flags(suite, kSuiteFlags));
    if (!contract)
        return fail(std::string(kContractText));
    const json& nonce = json_at_or_null(suite, "/seal_nonce_hex");
    if (!json_is_sha256_hex(&nonce))
        return fail("Nonce Hidden Suite invalide.");
    const json& seeds = json_at_or_null(suite, "/hidden_seeds");
    if (!seeds.is_array())
        return fail("Seeds prives absents.");
    const auto values = collect_unsigned_integers(seeds);
    const std::set<std::uint64_t> distinct(values.begin(), values.end());
    // Order matters: the size test guarantees at least 3 elements and the distinct test then
    // guarantees a non-empty set, so begin() can be dereferenced. For [100000.0, 100001, 100002]
    // the float is skipped, leaving 2 distinct values against 3 elements, and the suite is
    // refused.
    if (seeds.size() < kMinHiddenSeeds || seeds.size() > kMaxHiddenSeeds ||
        distinct.size() != seeds.size() || *distinct.begin() < kSeedFloor)
        return fail("Seeds prives Hidden Suite invalides.");
    const json& checks = json_at_or_null(suite, "/private_checks");
    if (!checks.is_array())
        return fail("Checks prives absents.");
    // Array equality includes order, so the same five ids in another order are refused.
    if (checks != fixed_check_ids())
        return fail("Checks prives Hidden Suite modifies.");
    const json& id = json_at_or_null(suite, "/suite_id");
    // The type is tested first because get_ref throws on a value that is not a string. The id is
    // recomputed from the stored values, so an edited nonce or seed is caught here even if the
    // digest was sealed again.
    if (!id.is_string() ||
        id.get_ref<const std::string&>() != hidden_suite_id(nonce, seeds, checks))
        return fail("Identite Hidden Suite incoherente.");
    TRY(check_hidden_suite_integrity(suite, "de la Hidden Suite"));
    return {};
}

// Validation comes first because the const lookups below need hidden_seeds, private_checks and the
// digest to exist. A suite without created_at_ms is still valid, and its receipt then carries null
// there.
Result<json> hidden_suite_receipt(const json& suite) {
    TRY(validate_hidden_suite(suite));
    json blockers = json::array();
    for (const std::string_view blocker : kHiddenSuiteReceiptBlockers)
        blockers.push_back(blocker);
    json receipt = {
        {"schema", kHiddenSuiteReceiptSchema},
        {"contract_version", kTolvenarContractVersion},
        {"suite_id", json_copy_or_null(suite, "/suite_id")},
        {"benchmark", json_copy_or_null(suite, "/benchmark")},
        {"created_at_ms", json_copy_or_null(suite, "/created_at_ms")},
        {"hidden_seeds_total", suite["hidden_seeds"].size()},
        {"private_checks_total", suite["private_checks"].size()},
        {"suite_digest", suite["integrity"]["digest"]},
        {"storage", "local_app_data"},
        {"privacy",
         {{"hidden_seeds_returned", false},
          {"private_check_ids_returned", false},
          {"suite_contents_returned", false},
          {"vault_path_returned", false}}},
        {"security",
         {{"encrypted_at_rest", false},
          {"os_user_permissions_only", true},
          {"worker_access_blocked", false},
          {"evaluator_isolated", false}}},
        {"readiness",
         {{"locally_sealed", true},
          {"scientific_eligible", false},
          {"blockers", std::move(blockers)}}},
    };
    return attach_hidden_suite_integrity(std::move(receipt));
}

Result<void> validate_hidden_suite_receipt(const json& receipt) {
    const bool contract = json_text_is(receipt, "/schema", kHiddenSuiteReceiptSchema) &&
                          json_text_is(receipt, "/benchmark/id", kTolvenarBenchmarkId) &&
                          json_flags_hold(read_json_flags(receipt, kReceiptFlags));
    if (!contract || !json_is_true(receipt, "/readiness/locally_sealed") ||
        !json_is_false(receipt, "/readiness/scientific_eligible"))
        return fail(std::string(kReceiptText));
    const json& blockers = json_at_or_null(receipt, "/readiness/blockers");
    if (!blockers.is_array())
        return fail("Blocages du recu Hidden Suite absents.");
    // Each known blocker has to be present, but additional entries are tolerated.
    for (const std::string_view blocker : kHiddenSuiteReceiptBlockers) {
        if (!json_array_holds_text(blockers, blocker))
            return fail("Blocages du recu Hidden Suite incomplets.");
    }
    if (!valid_receipt_suite_id(json_at_or_null(receipt, "/suite_id")) ||
        !json_is_sha256_hex(find_json_pointer(receipt, "/suite_digest")))
        return fail(std::string(kReceiptIdentityText));
    const auto seeds_total = json_whole_count(find_json_pointer(receipt, "/hidden_seeds_total"));
    const auto checks_total = json_whole_count(find_json_pointer(receipt, "/private_checks_total"));
    // An absent or non-integer private_checks_total leaves the optional empty, which compares
    // unequal to 5, so it needs no test of its own.
    if (!seeds_total || *seeds_total < kMinHiddenSeeds || *seeds_total > kMaxHiddenSeeds ||
        checks_total != kPrivateCheckIds.size())
        return fail("Compteurs du recu Hidden Suite invalides.");
    TRY(check_hidden_suite_integrity(receipt, "du recu Hidden Suite"));
    return {};
}

} // namespace kelvanor
