/*
 * Turns an owner's grading request into a sealed finish receipt. The from_value readers decode the
 * JSON, one validation function applies the request rules, and the recording command runs that
 * validation, asks for confirmation and hands over to the builder. The builder validates the
 * request again because it can also be called directly, then fills the receipt, seals it and
 * passes it through the receipt validator. Nothing is kept between calls: the dialogs and the
 * clock come in as arguments.
 */
#include "tolvenar_stack_arena/tolvenar_finish_review.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"

#include <array>
#include <utility>

namespace kelvanor {
namespace {

// Shared by two cases, no dialog service at all and a dialog that reports no window, so the caller
// reads one text for both.
constexpr const char* kNoWindow = "Fenetre native Kelvanor indisponible.";

// The order must be that of kFinishAxes, because axes_of pairs the two by index. With two grades
// swapped here the sum, mean and band would stay the same, so the receipt would still validate
// with grades under the wrong names.
std::array<std::uint8_t, 5> grades(const FinishRubricInput& r) {
    return {r.visual_coherence, r.interaction_clarity, r.desktop_finish, r.mobile_finish,
            r.perceived_responsiveness};
}

// Both arrays hold five entries, so one index serves for the grade and for its name.
json axes_of(const FinishRubricInput& r) {
    const auto g = grades(r);
    json axes = json::object();
    for (std::size_t i = 0; i < g.size(); ++i)
        axes[std::string(kFinishAxes[i])] = static_cast<std::uint64_t>(g[i]);
    return axes;
}

// The keys given here must be those the validator lists for the same object: one too many or too
// few and the builder's own final check refuses the receipt.
json all_false(std::initializer_list<const char*> keys) {
    json flags = json::object();
    for (const char* key : keys)
        flags[key] = false;
    return flags;
}

} // namespace

// The number beside each name is the member's place when the record comes as an array, so number
// and name must move together. Decoding only bounds a grade to a byte: a 7 is read here and
// refused later by validate_finish_review_request.
Result<FinishRubricInput> FinishRubricInput::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "FinishRubricInput", 5));
    TRY(reader.refuse_unknown({"visual_coherence", "interaction_clarity", "desktop_finish",
                               "mobile_finish", "perceived_responsiveness"}));
    FinishRubricInput rubric;
    rubric.visual_coherence = TRY(reader.required<std::uint8_t>(0, "visual_coherence"));
    rubric.interaction_clarity = TRY(reader.required<std::uint8_t>(1, "interaction_clarity"));
    rubric.desktop_finish = TRY(reader.required<std::uint8_t>(2, "desktop_finish"));
    rubric.mobile_finish = TRY(reader.required<std::uint8_t>(3, "mobile_finish"));
    rubric.perceived_responsiveness =
        TRY(reader.required<std::uint8_t>(4, "perceived_responsiveness"));
    return rubric;
}

// A false is a valid value at this stage; the demand that all five be true belongs to
// validate_finish_review_request.
Result<FinishAcknowledgementsInput> FinishAcknowledgementsInput::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "FinishAcknowledgementsInput", 5));
    TRY(reader.refuse_unknown({"artifact_opened_by_owner", "desktop_view_checked",
                               "mobile_view_checked", "subjective_non_blind_review_understood",
                               "objective_score_unchanged"}));
    FinishAcknowledgementsInput acks;
    acks.artifact_opened_by_owner = TRY(reader.required<bool>(0, "artifact_opened_by_owner"));
    acks.desktop_view_checked = TRY(reader.required<bool>(1, "desktop_view_checked"));
    acks.mobile_view_checked = TRY(reader.required<bool>(2, "mobile_view_checked"));
    acks.subjective_non_blind_review_understood =
        TRY(reader.required<bool>(3, "subjective_non_blind_review_understood"));
    acks.objective_score_unchanged = TRY(reader.required<bool>(4, "objective_score_unchanged"));
    return acks;
}

Result<RecordTolvenarFinishReviewRequest>
RecordTolvenarFinishReviewRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "RecordTolvenarFinishReviewRequest", 4));
    TRY(reader.refuse_unknown({"schema", "run_result", "rubric", "acknowledgements"}));
    RecordTolvenarFinishReviewRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    // Kept as raw JSON, since the run result has its own validator, which runs with the request
    // rules and not while decoding.
    request.run_result = TRY(reader.required<json>(1, "run_result"));
    request.rubric = TRY(reader.required<FinishRubricInput>(2, "rubric"));
    request.acknowledgements =
        TRY(reader.required<FinishAcknowledgementsInput>(3, "acknowledgements"));
    return request;
}

Result<void> validate_finish_review_request(const RecordTolvenarFinishReviewRequest& request) {
    if (request.schema != kFinishReviewRequestSchema)
        return fail("Contrat de revue de finition Tolvenar invalide.");
    TRY(validate_tolvenar_stack_run_result(request.run_result));
    // Grades are unsigned, so the upper bound is the only one to test.
    for (const auto grade : grades(request.rubric)) {
        if (grade > 4)
            return fail("Chaque axe de finition doit etre note de 0 a 4.");
    }
    // The receipt states the visual inspection and the desktop and mobile checks as constant true
    // values; this test is what entitles it to do so.
    const auto& a = request.acknowledgements;
    if (!(a.artifact_opened_by_owner && a.desktop_view_checked && a.mobile_view_checked &&
          a.subjective_non_blind_review_understood && a.objective_score_unchanged))
        return fail("Tous les accuses de revue de finition sont requis.");
    return {};
}

// The mean of five grades in tenths is 10 * sum / 5, hence twice the sum, with no rounding. Grades
// 4, 3, 3, 3, 3 add up to 16 and give 32, read as 3.2; five grades of 4 give the maximum, 40.
unsigned finish_mean_tenths(const FinishRubricInput& rubric) {
    unsigned sum = 0;
    for (const auto grade : grades(rubric))
        sum += grade;
    return 2 * sum;
}

// The mean must come in tenths: 32 splits into 3 and 2 and shows as "3.2", 40 shows as "4.0".
ConfirmDialog finish_review_dialog(std::string_view label, unsigned mean_tenths) {
    // Written from the integer, so no locale can turn the point into a comma.
    const std::string mean =
        std::to_string(mean_tenths / 10) + "." + std::to_string(mean_tenths % 10);
    return {"Enregistrer cette finition observee ?",
            "Enregistrer votre revue de finition de \u00ab " + std::string(label) + " \u00bb (" +
                mean +
                "/4) ? Cette observation est subjective, non aveugle et separee des 51 checks "
                "objectifs. Elle ne modifie ni le classement ni le Pareto.",
            "Enregistrer localement", "Annuler"};
}

Result<json> build_finish_review(const RecordTolvenarFinishReviewRequest& request,
                                 std::uint64_t recorded_at_ms) {
    TRY(validate_finish_review_request(request));
    const json& run = request.run_result;
    // The run's digest goes into both the review id and the source reference, so it must be known
    // to be a text before either is built.
    const json* run_digest = find_json_pointer(run, "/integrity/digest");
    if (run_digest == nullptr || !run_digest->is_string())
        return fail("Empreinte du run Tolvenar absente.");

    const unsigned tenths = finish_mean_tenths(request.rubric);
    const json axes = axes_of(request.rubric);
    // The same run, grades and millisecond give the same id.
    const json seed = {{"run_integrity_digest", *run_digest},
                       {"rubric", axes},
                       {"recorded_at_ms", recorded_at_ms}};
    // The review id is a prefix of 6 characters and the first 24 of the seed's digest, which makes
    // the 30 the validator asks for. The source members are copied from the run as they stand;
    // apart from the digest tested above, the final validation is what judges them.
    json receipt = {
        {"schema", kFinishReviewSchema},
        {"contract_version", kStackContractVersion},
        {"review_id", "tvsfr-" + canonical_document_digest(seed).substr(0, 24)},
        {"recorded_at_ms", recorded_at_ms},
        {"source_ref",
         {{"schema", json_copy_or_null(run, "/schema")},
          {"run_id", json_copy_or_null(run, "/run_id")},
          {"run_integrity_digest", *run_digest},
          {"plan_id", json_copy_or_null(run, "/plan_ref/plan_id")},
          {"plan_digest", json_copy_or_null(run, "/plan_ref/plan_digest")},
          {"artifact_digest", json_copy_or_null(run, "/artifact/digest")},
          {"benchmark_id", json_copy_or_null(run, "/benchmark/id")},
          {"task_id", json_copy_or_null(run, "/task/id")},
          {"task_family", json_copy_or_null(run, "/task/task_family")},
          {"objective_checks_passed", json_copy_or_null(run, "/quality/objective_checks_passed")},
          {"objective_checks_total", json_copy_or_null(run, "/quality/objective_checks_total")}}},
        {"assessment",
         {{"scope", "owner_observed_artifact_finish_v1"},
          {"reviewer_role", "local_owner"},
          {"method", "structured_non_blind_owner_review"},
          {"scale",
           {{"minimum", 0u},
            {"maximum", 4u},
            {"meaning", "owner_observed_finish_not_objective_quality"}}},
          {"axes", axes},
          {"owner_finish_mean_tenths", tenths},
          {"owner_finish_band", finish_band(tenths)},
          {"artifact_visual_inspected", true},
          {"desktop_checked", true},
          {"mobile_checked", true},
          {"blind_review", false},
          {"independent_reviewer", false},
          {"repeated_review", false}}},
        {"consequences",
         all_false({"objective_score_modified", "scoreboard_quality_modified",
                    "comparison_eligible", "pareto_eligible", "scientific_eligible",
                    "winner_declared", "delivery_authorized", "publish_authorized"})},
        {"security", all_false({"source_result_stored", "raw_artifact_stored", "screenshot_stored",
                                "code_stored", "free_text_stored", "personal_path_stored",
                                "credentials_read", "network_used", "execution_started"})},
    };
    // The one true flag of this block, set after all_false has filled the others. No dialog is
    // shown in this function: the recording command gets here only once the owner has accepted,
    // and any other caller has to meet the same condition.
    receipt["security"]["native_confirmation_recorded"] = true;
    // Sealing comes after the last change, because a member altered later would no longer match
    // the digest. It also adds the integrity object, which the validator requires, so the two
    // calls cannot trade places.
    TRY(seal_stack_document(receipt));
    TRY(validate_tolvenar_stack_finish_review(receipt));
    return receipt;
}

// Fails with a separate text for a refused request, a missing window, an interrupted dialog and a
// cancelled one. The receipt is built only on the path where the owner said yes.
Result<json> record_tolvenar_stack_finish_review(const RecordTolvenarFinishReviewRequest& request,
                                                 const AppHandle& app,
                                                 const std::function<std::uint64_t()>& now_ms) {
    TRY(validate_finish_review_request(request));
    const json* label = find_json_pointer(request.run_result, "/plan_ref/label");
    // A missing or non-text label is no error: it serves only the wording of the dialog and is not
    // copied into the receipt.
    const std::string shown =
        label != nullptr && label->is_string() ? label->get<std::string>() : "cet arrangement";
    if (!app.dialogs)
        return fail(kNoWindow);
    // Two levels of answer: the expected tells whether the dialog worked, the bool inside it what
    // the owner chose. The failure must be tested first, since reading the bool is valid only when
    // there is one.
    std::expected<bool, DialogError> accepted = false;
    try {
        accepted =
            app.dialogs->confirm(finish_review_dialog(shown, finish_mean_tenths(request.rubric)));
    } catch (...) {
        // A dialog that ends abnormally is interrupted like one that fails.
        accepted = std::unexpected(DialogError{DialogFailure::interrupted, {}});
    }
    if (!accepted) {
        // The system's reason stays out of this text.
        return fail(accepted.error().failure == DialogFailure::no_window
                        ? kNoWindow
                        : "Dialogue natif de finition interrompu.");
    }
    if (!*accepted)
        return fail("Revue de finition annulee.");
    // The clock is read after the acceptance, so the receipt carries the time of the confirmation
    // and not that of the request, however long the dialog stayed open. A cancelled review never
    // calls it.
    return build_finish_review(request, now_ms());
}

} // namespace kelvanor
