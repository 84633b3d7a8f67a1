/*
 * Checks a benchmark contract, builds from it the protocol snapshot, and checks such a snapshot.
 * The contract check parses the text, the hidden suite summary comes from the contract or from a
 * receipt, and the builder copies both into one document. The builder refuses nothing itself, so
 * its inputs should already have passed the earlier steps and its result still has to go through
 * the snapshot validator. The two validators share the permission and weight rules but differ on
 * seeds and score policy.
 */
#include "tolvenar/tolvenar_protocol.hpp"

#include "core/json_pointer_lookup.hpp"
#include "tolvenar/hidden_suite.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 5> kNarrowPermissions = {
    "benchmark_contract_write", "visible_tests_write", "hidden_tests_read", "publish", "merge"};

// Each listed permission must be present and false: a missing key fails just as true does, so a
// permission has to be denied explicitly. Keys outside the list are not looked at.
bool permissions_narrow(const json& permissions) {
    return std::ranges::all_of(kNarrowPermissions, [&](std::string_view key) {
        return permissions.is_object() && permissions.contains(key) &&
               json_bool_is(&permissions[std::string(key)], false);
    });
}

// The split itself is fixed, not just its total of 50 + 20 + 15 + 15 = 100: a 40/30/15/15 split is
// refused. An absent count equals no number, so a weight that is not a whole count fails too.
bool weights_hold(const json& weights) {
    const std::pair<const char*, std::uint64_t> expected[] = {
        {"result", 50}, {"efficiency", 20}, {"speed", 15}, {"cost", 15}};
    return weights.is_object() && std::ranges::all_of(expected, [&](const auto& row) {
               return weights.contains(row.first) &&
                      json_whole_count(&weights[row.first]) == row.second;
           });
}

} // namespace

// Keeps the first seeds in their order, or all of them when there are fewer than count: asking 5
// of a list of 3 gives 3. Anything but an array gives an empty list, which the snapshot validator
// refuses later.
json take_public_seeds(const json& default_seeds, std::size_t count) {
    json seeds = json::array();
    if (!default_seeds.is_array())
        return seeds;
    for (std::size_t i = 0; i < std::min(count, default_seeds.size()); ++i)
        seeds.push_back(default_seeds[i]);
    return seeds;
}

Result<json> check_tolvenar_benchmark_contract(std::string_view text) {
    json parsed = TRY_SAYING("Contrat Vodavo Dizu illisible: ", parse_json_strict(text));
    const json& b = parsed;
    if (!json_text_is(b, "/schema", "kelvanor.tolvenar_benchmark.v1") ||
        !json_text_is(b, "/id", kTolvenarBenchmarkId) ||
        !json_text_is(b, "/status", "exploratory_protocol") ||
        !json_text_is(b, "/starter/status", "sealed") ||
        !json_is_false(b, "/hidden_suite/contents_embedded"))
        return fail("Contrat Vodavo Dizu v1 non conforme.");
    if (!json_is_sha256_hex(find_json_pointer(b, "/starter/bundle_sha256")))
        return fail("Starter Vodavo Dizu non scelle.");
    const json& seeds = json_at_or_null(b, "/determinism/default_seeds");
    if (!seeds.is_array())
        return fail("Seeds Vodavo Dizu absents.");
    if (seeds.size() < 3 ||
        !std::ranges::all_of(seeds, [](const json& s) { return json_whole_count(&s).has_value(); }))
        return fail("Seeds Vodavo Dizu invalides.");
    const json& checks = json_at_or_null(b, "/visible_checks");
    if (!checks.is_array())
        return fail("Checks visibles Vodavo Dizu absents.");
    if (checks.size() < 5)
        return fail("Couverture visible Vodavo Dizu insuffisante.");
    // The schema text matched above, so b is known to be an object and can be indexed by key.
    if (!b.contains("score_policy") || !b["score_policy"].is_object() ||
        !b["score_policy"].contains("weights_percent"))
        return fail("Politique de score Tolvenar absente.");
    if (!json_text_is(b, "/score_policy/schema", "kelvanor.tolvenar_score_policy.v1") ||
        !weights_hold(json_at_or_null(b, "/score_policy/weights_percent")) ||
        !json_is_false(b, "/score_policy/unknown_cost_is_zero") ||
        !json_is_false(b, "/score_policy/winner_before_complete_runs"))
        return fail("Politique de score Tolvenar invalide.");
    if (!permissions_narrow(json_at_or_null(b, "/permissions")))
        return fail("Permissions Vodavo Dizu trop larges.");
    return parsed;
}

Result<json> tolvenar_hidden_suite_summary(const json& benchmark,
                                           const std::optional<json>& receipt) {
    // Without a receipt the contract's own block is passed on as it is; with one, that block is
    // ignored and the summary is built from the receipt.
    if (!receipt)
        return json_at_or_null(benchmark, "/hidden_suite");
    TRY(validate_hidden_suite_receipt(*receipt));
    // Some names change on the way: private_checks_total becomes checks_total and suite_digest
    // becomes digest, while receipt_digest is the receipt's own seal. The four false flags are
    // constants, not read from the receipt, and the snapshot validator requires them for a
    // locally_sealed suite.
    return json{
        {"status", "locally_sealed"},
        {"suite_id", json_copy_or_null(*receipt, "/suite_id")},
        {"hidden_seeds_total", json_copy_or_null(*receipt, "/hidden_seeds_total")},
        {"checks_total", json_copy_or_null(*receipt, "/private_checks_total")},
        {"digest", json_copy_or_null(*receipt, "/suite_digest")},
        {"receipt_digest", json_copy_or_null(*receipt, "/integrity/digest")},
        {"contents_embedded", false},
        {"encrypted_at_rest", false},
        {"worker_access_blocked", false},
        {"evaluator_isolated", false},
    };
}

// seed_count decides whether the result can validate: 0 gives an empty seed list, and 4 gives four
// seeds if the contract has that many, both of which the validator refuses.
json build_tolvenar_protocol_snapshot(const json& benchmark, const std::string& benchmark_sha256,
                                      std::size_t seed_count, json hidden_suite) {
    return {
        {"schema", kTolvenarProtocolSchema},
        {"benchmark_id", kTolvenarBenchmarkId},
        {"benchmark_version", json_copy_or_null(benchmark, "/version")},
        {"benchmark_sha256", benchmark_sha256},
        {"starter", json_copy_or_null(benchmark, "/starter")},
        {"seeds",
         take_public_seeds(json_at_or_null(benchmark, "/determinism/default_seeds"), seed_count)},
        {"viewports", json_copy_or_null(benchmark, "/viewports")},
        {"budgets", json_copy_or_null(benchmark, "/budgets")},
        {"permissions", json_copy_or_null(benchmark, "/permissions")},
        {"visible_checks", json_copy_or_null(benchmark, "/visible_checks")},
        {"hidden_suite", std::move(hidden_suite)},
        {"score_policy", json_copy_or_null(benchmark, "/score_policy")},
        {"fairness", json_copy_or_null(benchmark, "/fairness")},
    };
}

Result<void> validate_tolvenar_protocol_snapshot(const json& p) {
    if (!json_text_is(p, "/schema", kTolvenarProtocolSchema) ||
        !json_text_is(p, "/benchmark_id", kTolvenarBenchmarkId) ||
        !json_text_is(p, "/starter/status", "sealed") ||
        !json_is_false(p, "/hidden_suite/contents_embedded"))
        return fail("Protocole Tolvenar non conforme.");
    if (!json_is_sha256_hex(find_json_pointer(p, "/starter/bundle_sha256")))
        return fail("Empreinte du starter Tolvenar invalide.");
    const json& seeds = json_at_or_null(p, "/seeds");
    if (!seeds.is_array())
        return fail("Seeds Tolvenar absents.");
    const auto values = collect_unsigned_integers(seeds);
    // One to three seeds, all distinct. Duplicates shrink the set: [7, 7, 9] leaves 2 values
    // against a size of 3 and is refused.
    if (seeds.empty() || seeds.size() > 3 ||
        std::set<std::uint64_t>(values.begin(), values.end()).size() != seeds.size())
        return fail("Seeds Tolvenar non deterministes.");
    const json& checks = json_at_or_null(p, "/visible_checks");
    if (!checks.is_array())
        return fail("Checks visibles Tolvenar absents.");
    if (checks.size() < 5)
        return fail("Checks visibles Tolvenar insuffisants.");
    if (!p.contains("score_policy"))
        return fail("Politique de score Tolvenar absente.");
    const json& policy = p["score_policy"];
    if (!policy.is_object() || !policy.contains("weights_percent"))
        return fail("Poids Tolvenar absents.");
    // Stricter than the contract check, which does not look at the four flags that must be true
    // here. A contract can therefore be accepted and still yield a snapshot that fails at this
    // point.
    if (!json_text_is(policy, "/schema", "kelvanor.tolvenar_score_policy.v1") ||
        !weights_hold(policy["weights_percent"]) ||
        !json_is_false(policy, "/unknown_cost_is_zero") ||
        !json_is_true(policy, "/composite_requires_all_dimensions") ||
        !json_is_true(policy, "/raw_dimensions_required") ||
        !json_is_true(policy, "/dimension_podiums_required") ||
        !json_is_true(policy, "/pareto_frontier_required") ||
        !json_is_false(policy, "/winner_before_complete_runs"))
        return fail("Politique de score Tolvenar non conforme.");
    if (!permissions_narrow(json_at_or_null(p, "/permissions")))
        return fail("Permissions du protocole Tolvenar trop larges.");
    const json& status = json_at_or_null(p, "/hidden_suite/status");
    const json& digest = json_at_or_null(p, "/hidden_suite/digest");
    // The status decides what the digest may be: a SHA-256 for sealed, null for not_provisioned,
    // and for locally_sealed a SHA-256 along with the rest of the receipt's summary. Another
    // status, or none, is refused.
    if (json_string_is(&status, "sealed")) {
        if (!json_is_sha256_hex(&digest))
            return fail("Suite cachee Tolvenar non scellee.");
    } else if (json_string_is(&status, "not_provisioned")) {
        if (!digest.is_null())
            return fail("Suite cachee Tolvenar incoherente.");
    } else if (json_string_is(&status, "locally_sealed")) {
        const json& id = json_at_or_null(p, "/hidden_suite/suite_id");
        const auto seeds_total =
            json_whole_count(find_json_pointer(p, "/hidden_suite/hidden_seeds_total"));
        // The order guards the accesses: is_string before get_ref, and seeds_total before it is
        // dereferenced. Bounds are inclusive, so 3 and 16 seeds pass while 2 and 17 fail, and the
        // number of checks must be exactly 5.
        const bool sound =
            id.is_string() && id.get_ref<const std::string&>().size() >= 3 &&
            id.get_ref<const std::string&>().size() <= 64 &&
            id.get_ref<const std::string&>().starts_with("hs-") && seeds_total &&
            *seeds_total >= 3 && *seeds_total <= 16 &&
            json_whole_count(find_json_pointer(p, "/hidden_suite/checks_total")) == 5u &&
            json_is_sha256_hex(find_json_pointer(p, "/hidden_suite/receipt_digest")) &&
            json_is_sha256_hex(&digest) && json_is_false(p, "/hidden_suite/contents_embedded") &&
            json_is_false(p, "/hidden_suite/encrypted_at_rest") &&
            json_is_false(p, "/hidden_suite/worker_access_blocked") &&
            json_is_false(p, "/hidden_suite/evaluator_isolated");
        if (!sound)
            return fail("Suite cachee locale Tolvenar incoherente.");
    } else {
        return fail("Statut de suite cachee Tolvenar invalide.");
    }
    return {};
}

} // namespace kelvanor
