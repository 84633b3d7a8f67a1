/*
 * Turns a person's answer in a native dialog into a state change on a local action request. The
 * request_native functions run three steps: check_local_action_decision vets the request and
 * builds the dialog text under the lane lock, the dialog waits for an answer with that lock
 * released, then approve_local_action or reject_local_action takes it again. The request may have
 * changed while the dialog was open, so the last step repeats the plan and state checks. Approval
 * attaches a capability with an end time; rejection clears it and sends a receipt to the evidence
 * ledger.
 */
#include "lane/lane_decisions.hpp"

#include "core/json_decode.hpp"
#include "core/random_id.hpp"
#include "core/secret_bytes.hpp"
#include "core/sha256.hpp"
#include "core/unicode_text.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/local_action_receipt.hpp"
#include "lane/lane_receipts.hpp"
#include "lane/local_action_plan.hpp"

namespace kelvanor {
namespace {

// Counted in Unicode scalars, not bytes, so shortening a reason cannot cut an accented letter in
// half.
constexpr std::size_t kReasonScalars = 160;

// The views point at string literals, so a copy of this struct may outlive the call that returned
// it.
struct DecisionTexts {
    std::string_view refusal; // followed by the state and "."
    std::string_view title;
    std::string_view explanation;
    std::string_view confirm_label;
};

DecisionTexts decision_texts(NativeDecisionKind kind) {
    switch (kind) {
    case NativeDecisionKind::approval:
        // The two minutes are plain words here, while the lifetime applied comes from
        // kCapabilityLifetimeMs. Changing that constant means changing this text and the button
        // label too.
        return {"Demande non approuvable dans l'etat ", "Autorisation systeme Kelvanor",
                "Ce plan exact sera autorise pendant 2 minutes. Il ne sera pas encore execute.",
                "Autoriser 2 min"};
    case NativeDecisionKind::execution:
        return {"Demande non executable dans l'etat ", "Derniere confirmation systeme",
                "La capacite sera consommee une seule fois et l'action demarrera immediatement.",
                "Executer maintenant"};
    // Rejection leaves the switch and uses the return below it, so the function returns on every
    // path and the switch still names each kind.
    case NativeDecisionKind::rejection:
        break;
    }
    return {"Demande non refusable dans l'etat ", "Refus systeme Kelvanor",
            "La demande sera refusee et toute capacite associee sera revoquee.",
            "Refuser et revoquer"};
}

// The table of allowed moves: approval starts from awaiting_human, execution from approved, and
// rejection from either. A request already rejected matches none of them, so a second answer is
// refused.
bool kind_allows(NativeDecisionKind kind, RequestState state) {
    switch (kind) {
    case NativeDecisionKind::approval:
        return state == RequestState::awaiting_human;
    case NativeDecisionKind::execution:
        return state == RequestState::approved;
    case NativeDecisionKind::rejection:
        break;
    }
    return state == RequestState::awaiting_human || state == RequestState::approved;
}

// The message ends with the current state's name, which tells the user why a decision that was
// possible earlier no longer is.
Result<void> check_state_for(const LocalActionRequest& request, NativeDecisionKind kind) {
    if (!kind_allows(kind, request.state))
        return fail(std::string(decision_texts(kind).refusal) +
                    std::string(request_state_name(request.state)) + ".");
    return {};
}

// Byte for byte, so an upper-case copy of a lower-case digest is refused.
Result<void> check_same_plan(const LocalActionRequest& request, std::string_view plan_sha256) {
    // The length is tested as well as equality, so a request stored with an empty digest cannot
    // match an empty argument.
    if (request.plan_sha256.size() != 64 || request.plan_sha256 != plan_sha256)
        return fail("Le plan affiche a ete modifie ou remplace.");
    return {};
}

// Doubles as the list of actions that may reach a dialog: a name without a label stops the
// decision. A new action needs a label here and a branch in describe_local_action_target.
std::optional<std::string_view> action_label(std::string_view action) {
    if (action == "install_model")
        return "Installer un modele Ollama";
    if (action == "benchmark_model")
        return "Benchmarker un modele installe";
    if (action == "export_report")
        return "Exporter le rapport fige";
    return std::nullopt;
}

// The pointer aims inside the slot, so it may be used only within the locked call that supplied
// the slot.
Result<ActionLaneSession*> running_session(LaneSlot& slot) {
    if (!slot)
        return fail(std::string(kLaneStopped));
    return &*slot;
}

} // namespace

// The count given to open and the positions 0 to 2 go together, so adding a field means changing
// both.
Result<ApproveLocalActionRequest> ApproveLocalActionRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "ApproveLocalActionRequest", 3));
    ApproveLocalActionRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.request_id = TRY(reader.required<std::string>(1, "request_id"));
    request.plan_sha256 = TRY(reader.required<std::string>(2, "plan_sha256"));
    return request;
}

Result<RejectLocalActionRequest> RejectLocalActionRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "RejectLocalActionRequest", 4));
    RejectLocalActionRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.request_id = TRY(reader.required<std::string>(1, "request_id"));
    request.plan_sha256 = TRY(reader.required<std::string>(2, "plan_sha256"));
    // The one field that may be left out; reject_local_action then supplies a fixed reason.
    request.reason = TRY(reader.optional<std::string>(3, "reason"));
    return request;
}

// Writes the lines that tell the user what the plan will touch. A missing or unexpected field is
// an error and never a blank in the text, so nobody is asked to confirm a target that the dialog
// could not state.
Result<std::string> describe_local_action_target(const LocalActionRequest& request) {
    const LocalActionPlanRecord plan = read_local_action_plan(request.plan);
    if (!plan.target)
        return fail("Cible d'action absente.");
    if (request.action == "install_model" || request.action == "benchmark_model") {
        if (!plan.model)
            return fail("Modele du plan absent.");
        const auto& runtime = plan.runtime;
        // Only the two known values pass, which is why the choice of words below can treat
        // anything other than "native" as WSL.
        if (!runtime || (*runtime != "native" && *runtime != "wsl"))
            return fail("Runtime du plan invalide.");
        return "Modele : " + *plan.model + "\nRuntime : " +
               (*runtime == "native" ? "Ollama Windows/Linux natif" : "Ollama WSL");
    }
    if (request.action == "export_report") {
        if (!plan.filename)
            return fail("Nom du rapport absent.");
        const auto& destination = plan.destination;
        if (!destination || (*destination != "app_data" && *destination != "downloads"))
            return fail("Destination export invalide.");
        const auto& content_sha256 = plan.content_sha256;
        // The digest is shown to the user in full, so it has to be well formed before the text is
        // built.
        if (!content_sha256 || !is_hex_digest(*content_sha256))
            return fail("Empreinte du rapport invalide.");
        return "Fichier : " + *plan.filename + "\nDestination : " +
               (*destination == "app_data" ? "Dossier securise Kelvanor"
                                           : "Telechargements / Kelvanor") +
               "\nContenu SHA-256 : " + *content_sha256;
    }
    return fail("Action locale non autorisee.");
}

Result<ConfirmDialog> check_local_action_decision(ActionLaneState& state,
                                                  std::string_view request_id,
                                                  std::string_view plan_sha256,
                                                  NativeDecisionKind kind) {
    // The argument's form is checked before the lock is taken, so a malformed call does not hold
    // up the lane.
    if (!is_hex_digest(plan_sha256))
        return fail("Empreinte de plan invalide.");
    // Everything read from the request is copied into the dialog before the lock is released, so
    // the result keeps no pointer into the session.
    return state.locked([&](LaneSlot& slot) -> Result<ConfirmDialog> {
        ActionLaneSession* session = TRY(running_session(slot));
        // Runs ahead of the state check, so that the decision is judged on the request as it
        // stands after stale capabilities are handled.
        expire_stale_capabilities(session->requests, state.now());
        const LocalActionRequest* request = TRY(find_lane_request(*session, request_id));
        // The plan is compared first here, so when the page shows an outdated plan the user is
        // told about the plan and not about the state.
        TRY(check_same_plan(*request, plan_sha256));
        TRY(check_state_for(*request, kind));
        const auto label = action_label(request->action);
        if (!label)
            return fail("Action locale non autorisee.");
        const std::string details = TRY(describe_local_action_target(*request));
        const DecisionTexts texts = decision_texts(kind);
        ConfirmDialog dialog;
        dialog.title = texts.title;
        // The digest shown is the stored one, which check_same_plan has just proved equal to the
        // one the page sent.
        dialog.message = std::string(*label) + "\n\n" + details + "\n\nPlan SHA-256 :\n" +
                         request->plan_sha256 + "\n\n" + std::string(texts.explanation) +
                         "\n\nCette decision est recue par une boite de dialogue du systeme, "
                         "hors de la page web.";
        dialog.confirm_label = texts.confirm_label;
        dialog.cancel_label = "Annuler";
        return dialog;
    });
}

Result<ordered_json> approve_local_action(ActionLaneState& state,
                                          const ApproveLocalActionRequest& request,
                                          NativeDecisionKind accepted) {
    // The kind is passed by the caller as a statement of what was confirmed, so an acceptance
    // given for an execution or a rejection cannot be used as an approval.
    if (request.schema != "kelvanor.local_action_approval.v1" ||
        accepted != NativeDecisionKind::approval)
        return fail("Confirmation systeme d'autorisation requise.");
    if (!is_hex_digest(request.plan_sha256))
        return fail("Empreinte de plan invalide.");
    // Read once, so the capability's start, its end and the request's update time all derive from
    // the same instant.
    const std::uint64_t now = state.now();
    return state.locked([&](LaneSlot& slot) -> Result<ordered_json> {
        ActionLaneSession* session = TRY(running_session(slot));
        expire_stale_capabilities(session->requests, now);
        LocalActionRequest* found = TRY(find_lane_request(*session, request.request_id));
        // The state first here, unlike the check before the dialog: a second
        // approval accepted meanwhile is refused for what it is.
        TRY(check_state_for(*found, NativeDecisionKind::approval));
        TRY(check_same_plan(*found, request.plan_sha256));

        // Only the secret's digest is kept; the secret itself is wiped here
        // and never reaches the page, the client or a log.
        std::string secret_sha256;
        {
            // The inner block ends the secret's life as soon as its digest is taken, before the
            // capability is built.
            const SecretBytes secret(random_id("", 32));
            secret_sha256 = sha256_hex(secret.view());
        }
        // Filled by position, so the order must follow the declaration of LocalActionCapability.
        // The copied plan digest, session and client tie the capability to this one request.
        found->capability = LocalActionCapability{random_id("cap-", 12),
                                                  std::move(secret_sha256),
                                                  now,
                                                  now + kCapabilityLifetimeMs,
                                                  std::nullopt,
                                                  found->plan_sha256,
                                                  found->session_id,
                                                  found->client_id};
        found->state = RequestState::approved;
        found->human_decision = "explicitly_approved_in_native_ui";
        found->decision_channel = "os_native_dialog";
        // Approval and execution are confirmed separately: at this point only the approval has
        // been given through the dialog.
        found->execution_confirmation_channel = "none";
        found->updated_at_ms = now;
        // Built last, so the view shows the approved state and the new capability.
        return build_local_action_request_view(*found);
    });
}

Result<LocalActionRejection> reject_local_action(ActionLaneState& state,
                                                 const RejectLocalActionRequest& request,
                                                 NativeDecisionKind accepted) {
    if (request.schema != "kelvanor.local_action_rejection.v1" ||
        accepted != NativeDecisionKind::rejection)
        return fail("Confirmation systeme de refus requise.");
    if (!is_hex_digest(request.plan_sha256))
        return fail("Empreinte de plan invalide.");
    const std::uint64_t now = state.now();
    // An absent reason becomes "human_rejected". A reason that is present but empty stays empty,
    // and one of 200 scalars keeps its first 160.
    const std::string reason = request.reason
                                   ? std::string(first_scalars(*request.reason, kReasonScalars))
                                   : std::string("human_rejected");
    return state.locked([&](LaneSlot& slot) -> Result<LocalActionRejection> {
        ActionLaneSession* session = TRY(running_session(slot));
        LocalActionRequest* found = TRY(find_lane_request(*session, request.request_id));
        TRY(check_state_for(*found, NativeDecisionKind::rejection));
        TRY(check_same_plan(*found, request.plan_sha256));
        found->state = RequestState::rejected;
        found->human_decision = "explicitly_rejected_in_native_ui";
        found->decision_channel = "os_native_dialog";
        found->execution_confirmation_channel = "none";
        // A request that was already approved loses its capability here, which is the revocation
        // the dialog text announces.
        found->capability.reset();
        found->updated_at_ms = now;
        found->result = json{{"success", false}, {"reason", reason}};
        // The view and the receipt are both built from the request, so each field above has to be
        // set before this point.
        ordered_json view = build_local_action_request_view(*found);
        json receipt = TRY(build_local_action_receipt(*found, false, 0));
        // Both are returned by value, so the caller can go on to the ledger after the lane lock is
        // released.
        return LocalActionRejection{std::move(view), std::move(receipt)};
    });
}

// Reduces the outcome to three fixed fields. A failed write gives appended false, duplicate false
// and the error code "receipt_persistence_failed"; the underlying error text is not passed on.
json receipt_ledger_block(const Result<json>& recorded) {
    const auto flag = [&](const char* key) {
        if (!recorded || !recorded->is_object())
            return false;
        const auto it = recorded->find(key);
        // Only a real JSON true counts, so a missing key, a 1 or the text "true" all read as
        // false.
        return it != recorded->end() && it->is_boolean() && it->get<bool>();
    };
    return {{"appended", flag("appended")},
            {"duplicate", flag("duplicate")},
            {"error", recorded ? json(nullptr) : json("receipt_persistence_failed")}};
}

Result<ordered_json>
request_native_local_action_approval(const AppHandle& app, ActionLaneState& state,
                                     const ApproveLocalActionRequest& request) {
    const ConfirmDialog dialog = TRY(check_local_action_decision(
        state, request.request_id, request.plan_sha256, NativeDecisionKind::approval));
    // Two outcomes stop the approval here: TRY passes on a dialog that failed, and false means
    // that the user declined. In both cases the request has not been approved.
    if (!TRY(confirm_in_native_dialog(app, dialog)))
        return fail("Autorisation annulee dans la boite de dialogue systeme.");
    return approve_local_action(state, request, NativeDecisionKind::approval);
}

// Follows the path of the approval, then records the receipt. The rejection is already in force at
// that point, so a ledger failure does not undo it or fail the call; it is reported in the ledger
// block next to the rejected request.
Result<json> request_native_local_action_rejection(const AppHandle& app, ActionLaneState& state,
                                                   const RejectLocalActionRequest& request,
                                                   const EvidenceLedgerEnv& ledger) {
    const ConfirmDialog dialog = TRY(check_local_action_decision(
        state, request.request_id, request.plan_sha256, NativeDecisionKind::rejection));
    if (!TRY(confirm_in_native_dialog(app, dialog)))
        return fail("Refus annule dans la boite de dialogue systeme.");
    LocalActionRejection rejected =
        TRY(reject_local_action(state, request, NativeDecisionKind::rejection));
    // The lane lock is released by now: the ledger's lock is never taken
    // while it is held.
    const Result<json> recorded = record_local_action_evidence(app, rejected.receipt, ledger);
    return json{{"schema", "kelvanor.local_action_rejection_result.v0"},
                {"request", json(rejected.request)},
                {"ledger", receipt_ledger_block(recorded)}};
}

} // namespace kelvanor
