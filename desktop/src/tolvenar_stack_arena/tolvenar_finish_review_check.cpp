/*
 * Judges a finish receipt in three passes: the member sets listed in shapes(), the values in
 * values_truthful, then the digest. The order matters, because the value pass reads members with
 * at(), which throws on a missing key, and the shape pass is what proves they exist. The mean and
 * the band are worked out again from the grades and not taken from the receipt. The builder uses
 * the same finish_band, so both sides follow one set of thresholds.
 */
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// Some member holds anything but false; `skipped` is not looked at.
bool any_flag_not_false(const json& object, std::string_view skipped = {}) {
    // Something that is no object has no wrong flag to report, so the caller must have checked the
    // shape beforehand.
    if (!object.is_object())
        return false;
    // Anything that is not the boolean false counts, a null included, so a flag cannot be left
    // undecided.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != skipped && !json_bool_is(&*it, false))
            return true;
    }
    return false;
}

// One object of the receipt: where it is, the exact members it must have, and the name it goes by
// in the error texts. An empty pointer stands for the whole document.
struct Shape {
    const char* pointer;
    std::vector<std::string_view> keys;
    const char* label;
};

// Built once, at the first call. The member lists must stay equal to what build_finish_review
// writes: a member added there and not here makes every new receipt fail its own check.
const std::vector<Shape>& shapes() {
    static const std::vector<Shape> table = {
        {"",
         {"schema", "contract_version", "review_id", "recorded_at_ms", "source_ref", "assessment",
          "consequences", "security", "integrity"},
         "recu de finition"},
        {"/source_ref",
         {"schema", "run_id", "run_integrity_digest", "plan_id", "plan_digest", "artifact_digest",
          "benchmark_id", "task_id", "task_family", "objective_checks_passed",
          "objective_checks_total"},
         "source de finition"},
        {"/assessment",
         {"scope", "reviewer_role", "method", "scale", "axes", "owner_finish_mean_tenths",
          "owner_finish_band", "artifact_visual_inspected", "desktop_checked", "mobile_checked",
          "blind_review", "independent_reviewer", "repeated_review"},
         "evaluation de finition"},
        {"/assessment/scale", {"minimum", "maximum", "meaning"}, "echelle de finition"},
        {"/assessment/axes", {kFinishAxes.begin(), kFinishAxes.end()}, "axes de finition"},
        {"/consequences",
         {"objective_score_modified", "scoreboard_quality_modified", "comparison_eligible",
          "pareto_eligible", "scientific_eligible", "winner_declared", "delivery_authorized",
          "publish_authorized"},
         "consequences de finition"},
        {"/security",
         {"source_result_stored", "raw_artifact_stored", "screenshot_stored", "code_stored",
          "free_text_stored", "personal_path_stored", "credentials_read", "network_used",
          "execution_started", "native_confirmation_recorded"},
         "securite de finition"},
        {"/integrity",
         {"algorithm", "canonicalization", "scope", "digest", "kind", "provenance_authenticated"},
         "integrite de finition"},
    };
    return table;
}

// Call it only after every shape has passed. True means that each constant, each range and each
// derived value agrees; a false does not tell which one failed.
bool values_truthful(const json& d) {
    const json& source = d.at("source_ref");
    const json& assessment = d.at("assessment");
    const json& axes = assessment.at("axes");
    const json& scale = assessment.at("scale");
    const json& integrity = d.at("integrity");
    std::uint64_t sum = 0;
    bool axes_graded = true;
    for (const auto axis : kFinishAxes) {
        // Only whole grades count; a huge one wraps the sum, but is refused
        // below as above 4 before the sum is compared.
        const auto grade = json_whole_count(&axes.at(std::string(axis)));
        // A grade that is no whole number adds 0 here and clears axes_graded, so the receipt is
        // refused whatever the sum becomes.
        sum += grade.value_or(0);
        axes_graded = axes_graded && grade && *grade < 5;
    }
    // The same arithmetic as finish_mean_tenths: grades 4, 3, 3, 3, 2 add up to 15 and require a
    // stored mean of 30 and the band "polished".
    const std::uint64_t tenths = 2 * sum;

    // The task id and its family are tested as a pair, so the id of one task with the family of
    // the other is refused even though each value is known.
    const bool greenfield = json_string_is(&source.at("task_id"), "vodavo-dizu-greenfield-v1") &&
                            json_string_is(&source.at("task_family"), "greenfield_browser_game");
    const bool repair = json_string_is(&source.at("task_id"), "vodavo-dizu-repair-v1") &&
                        json_string_is(&source.at("task_family"), "maintenance_browser_game");
    // The order of the tests carries meaning. The prefix test on review_id proves it is a string
    // before get_ref, which would throw on another kind, and axes_graded comes before the mean so
    // that a wrapped sum is never compared. A range with equal ends, such as 51 to 51, demands
    // exactly that whole number; 51.0 does not pass.
    return json_string_is(&d.at("schema"), kFinishReviewSchema) &&
           json_string_is(&d.at("contract_version"), kStackContractVersion) &&
           json_text_or(d.at("review_id"), "").starts_with("tvsfr-") &&
           d.at("review_id").get_ref<const std::string&>().size() == 30 &&
           json_count_within(&d.at("recorded_at_ms"), 1, UINT64_MAX) &&
           json_string_is(&source.at("schema"), kStackRunResultSchema) &&
           json_text_or(source.at("run_id"), "").starts_with("tvsr-") &&
           json_is_sha256_hex(&source.at("run_integrity_digest")) &&
           json_is_sha256_hex(&source.at("plan_digest")) &&
           json_is_sha256_hex(&source.at("artifact_digest")) &&
           json_string_is(&source.at("benchmark_id"), "vodavo-dizu-v1") && (greenfield || repair) &&
           json_count_within(&source.at("objective_checks_passed"), 51, 51) &&
           json_count_within(&source.at("objective_checks_total"), 51, 51) &&
           json_string_is(&assessment.at("scope"), "owner_observed_artifact_finish_v1") &&
           json_string_is(&assessment.at("reviewer_role"), "local_owner") &&
           json_string_is(&assessment.at("method"), "structured_non_blind_owner_review") &&
           json_count_within(&scale.at("minimum"), 0, 0) &&
           json_count_within(&scale.at("maximum"), 4, 4) &&
           json_string_is(&scale.at("meaning"), "owner_observed_finish_not_objective_quality") &&
           axes_graded &&
           json_count_within(&assessment.at("owner_finish_mean_tenths"), tenths, tenths) &&
           json_string_is(&assessment.at("owner_finish_band"), finish_band(tenths)) &&
           json_bool_is(&assessment.at("artifact_visual_inspected"), true) &&
           json_bool_is(&assessment.at("desktop_checked"), true) &&
           json_bool_is(&assessment.at("mobile_checked"), true) &&
           json_bool_is(&assessment.at("blind_review"), false) &&
           json_bool_is(&assessment.at("independent_reviewer"), false) &&
           json_bool_is(&assessment.at("repeated_review"), false) &&
           !any_flag_not_false(d.at("consequences")) &&
           !any_flag_not_false(d.at("security"), "native_confirmation_recorded") &&
           json_bool_is(&d.at("security").at("native_confirmation_recorded"), true) &&
           json_string_is(&integrity.at("algorithm"), "SHA-256") &&
           json_string_is(&integrity.at("canonicalization"), "recursive-key-sort-json-v1") &&
           json_string_is(&integrity.at("scope"), "canonical_document_without_integrity") &&
           json_string_is(&integrity.at("kind"), "integrity_digest_not_signature") &&
           json_bool_is(&integrity.at("provenance_authenticated"), false);
}

} // namespace

// Each limit belongs to the band above it, and the steps are uneven. The mean is twice the sum of
// the grades, so "polished" covers the sums 15 to 17 (30 to 34) and "excellent" starts at 18, for
// example 4, 4, 4, 3, 3, which gives 36.
std::string_view finish_band(std::uint64_t mean_tenths) {
    if (mean_tenths < 10)
        return "not_usable";
    if (mean_tenths < 20)
        return "rough";
    if (mean_tenths < 30)
        return "acceptable";
    if (mean_tenths < 36)
        return "polished";
    return "excellent";
}

Result<void> validate_tolvenar_stack_finish_review(const json& document) {
    for (const auto& shape : shapes()) {
        // A missing member counts as no object; the table's order makes
        // every parent an object before its children are looked at.
        static const json absent;
        const json* value = find_json_pointer(document, shape.pointer);
        TRY(require_exact_object_fields(value != nullptr ? *value : absent, shape.keys,
                                        shape.label));
    }
    // Reached only when all the shapes hold, which is what lets this call use at() without a test.
    // Every value rule shares this one text.
    if (!values_truthful(document))
        return fail("Recu de finition Tolvenar trompeur.");
    // The digest comes last, so a receipt with both a false value and a wrong digest is reported
    // for its value. A digest that is absent or malformed and one that does not match get
    // different texts.
    IntegrityTexts texts;
    texts.invalid_document = "Recu de finition invalide.";
    texts.missing_digest = "Empreinte de finition absente.";
    texts.mismatch = "Empreinte de finition incoherente.";
    TRY(check_document_integrity(document, {.normalize = true}, texts));
    return {};
}

} // namespace kelvanor
