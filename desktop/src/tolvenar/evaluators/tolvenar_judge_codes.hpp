#pragma once
// What a refusal tells its user: each code the judge or the import can give
// is one value of JudgeCode, and one table holds, per code, the word stored
// documents and the page carry, who failed where it is found, one French
// sentence saying what a player met and what to fix, and, for a stage of the
// import, the (class, stage, reason) triple its receipt is classified by.
// The import's receipt, the candidate's refusal and the page all show the
// same sentence with its code (small, for a bug report), never the
// evaluators' own lines.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

enum class Culprit {
    // What the page did or failed to do: a check, a value it handed out, a
    // navigation, output past the judge's caps, a control a player cannot
    // reach or focus.
    game,
    // The browser ended, stopped answering or sent what the driver cannot
    // read while the page ran: the page may have caused it or not, and a
    // control run with the reference game tells which.
    unproven,
    // The evaluator could not judge: a tool is missing, the sandbox does not
    // isolate, the workspace is not the run's, or the control run failed.
    evaluator,
};

// Grouped as the judge meets them: the page's contract, the game's rules,
// what a player sees and does, the page's own doings, what the browser did,
// what the evaluator lacked, then the import's own checks and stages.
enum class JudgeCode : std::uint8_t {
    // The visible contract and the API.
    api_contract,
    api_threw,
    api_reset,
    dom_cells,
    cell_missing,
    new_game_button_missing,
    reset_button_missing,
    snapshot_absent,
    snapshot_fields,
    snapshot_contract,
    snapshot_identity,
    snapshot_topology,
    snapshot_signature,
    cell_fields,
    cell_order,
    initial_cell,
    snapshot_attached,
    // The game's rules.
    seed_nondeterministic,
    seed_signatures,
    seed_boundary_signature,
    hidden_seed_collision,
    invalid_seed_accepted,
    rejection_mutated,
    visible_path_rejected,
    win_state,
    button_reset,
    check_count,
    collision_setup,
    reset_setup,
    reset_state,
    reset_not_detached,
    mobile_setup,
    color_roles_collapsed,
    viewport_state_changed,
    // A forbidden path refused without the reason the contract names, or
    // refused and the board changed all the same.
    reason_path_too_short,
    reason_invalid_cell,
    reason_out_of_bounds,
    reason_repeated_cell,
    reason_non_contiguous,
    reason_endpoint_mismatch,
    reason_obstacle_collision,
    reason_endpoint_collision,
    reason_path_collision,
    mutation_path_too_short,
    mutation_invalid_cell,
    mutation_out_of_bounds,
    mutation_repeated_cell,
    mutation_non_contiguous,
    mutation_endpoint_mismatch,
    mutation_obstacle_collision,
    mutation_endpoint_collision,
    mutation_path_collision,
    // What a player sees and does.
    mouse_input,
    keyboard_input,
    touch_input,
    control_not_rendered,
    control_outside_viewport,
    control_covered,
    horizontal_overflow,
    mobile_horizontal_overflow,
    board_clipped,
    mobile_board_clipped,
    landscape_clipped,
    mobile_landscape_clipped,
    board_not_visible,
    drawing_does_not_follow,
    late_board_missing,
    late_api_missing,
    late_hidden_board_missing,
    late_hidden_api_missing,
    page_clock_stalled,
    return_visit_broken,
    cells_too_small,
    board_low_contrast,
    signal_colours_alike,
    // What the page did.
    page_error,
    page_navigated,
    page_output_too_large,
    value_accessor,
    value_function,
    value_symbol_key,
    value_prototype,
    value_proxy,
    value_not_plain,
    value_too_large,
    // What the browser did: the page may have caused it, and a run of the
    // reference game tells whether it did.
    browser_timeout,
    browser_closed,
    browser_exit_failed,
    page_crashed,
    page_load_missing,
    page_navigation_failed,
    devtools_command_failed,
    devtools_message_unreadable,
    evaluator_script_failed,
    screenshot_refused,
    screenshot_unreadable,
    // What the evaluator lacked: nothing the game can fix.
    bubblewrap_missing,
    chromium_runtime_missing,
    browser_start_failed,
    sandbox_refused,
    sandbox_not_isolated,
    sandbox_markers_missing,
    submission_writable,
    submission_topology,
    evaluation_write_failed,
    evaluator_step_failed,
    holdout_material_invalid,
    holdout_folder_not_fresh,
    // The import's checks of the final folder and of the submission.
    submission_file_out_of_bounds,
    submission_resource_forbidden,
    submission_page_marker_missing,
    submission_script_marker_missing,
    static_marker_missing,
    static_resource_forbidden,
    // The import's stages, for a failure no finer check names.
    temporary_workspace_unavailable,
    artifact_folder_unreadable,
    browser_preflight_unavailable,
    static_evaluator_unavailable,
    visible_evaluator_inconclusive,
    hidden_evaluator_inconclusive,
    artifact_folder_contract_invalid,
    artifact_submission_contract_invalid,
    static_checks_failed,
    visible_gameplay_checks_failed,
    hidden_holdout_checks_failed,
};

// Whether an import that ended at a stage blames the artifact.
enum class StageVerdict { conclusive, inconclusive };

// The classification of a receipt that ends at one of the import's stages;
// its reason code is the code's own word.
struct FailureTriple {
    StageVerdict verdict = StageVerdict::inconclusive;
    std::string_view stage;
};

struct JudgeCodeEntry {
    JudgeCode code;
    std::string_view word;
    // Who failed where the code is found; a control run may settle an
    // unproven failure either way.
    Culprit culprit;
    std::string_view sentence;
    std::optional<FailureTriple> triple{};
};

// Every code, in the order of JudgeCode.
std::span<const JudgeCodeEntry> judge_code_table();
const JudgeCodeEntry& judge_code_entry(JudgeCode code);
// The code as documents and the page spell it.
std::string_view judge_code_word(JudgeCode code);
// The code a stored word names, if the table has it.
std::optional<JudgeCode> judge_code_named(std::string_view word);
std::string_view judge_code_sentence(JudgeCode code);

inline std::ostream& operator<<(std::ostream& out, JudgeCode code) {
    return out << judge_code_word(code);
}

// The two browser evaluators as their refusals name them.
inline constexpr std::string_view kVisibleEvaluatorName = "L'évaluateur navigateur Tolvenar";
inline constexpr std::string_view kHoldoutEvaluatorName = "L'évaluateur holdout Tolvenar";

// The sentence of a stored word that is not in the table.
inline constexpr std::string_view kUnknownCheckSentence =
    "Un contrôle du juge a échoué ; son code ci-dessous le nomme pour un rapport de bogue.";

// The code and its sentence, as the documents carry them:
// {"code": ..., "sentence": ...}.
struct FailedCheck {
    std::string code;
    std::string sentence;
};
void to_json(json& out, const FailedCheck& check);

FailedCheck failed_check(JudgeCode code);
// The same for a word a document stores (a receipt's reason code): its
// code's sentence, or kUnknownCheckSentence; a word that is not a plain
// short code is shown as "unknown_check".
FailedCheck failed_check(std::string_view word);

// A failed_check member as a stored document may hold it: a short code of
// lower-case letters, digits and '_', and a bounded one-line sentence. The
// sentence is not compared with today's table, so a receipt sealed before a
// rewording still reads.
bool failed_check_holds(const json& value);

} // namespace kelvanor
