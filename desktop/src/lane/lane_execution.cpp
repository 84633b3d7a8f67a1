/*
 * Carries an approved lane request through its one execution. After the dialog the begin step,
 * under the lane lock, checks the request again, spends its capability and hands out a
 * self-contained execution; the run then works on that alone through the given services, without
 * the lock. The finish step takes the lock again, stores the final state and builds the view and
 * the receipt, which is recorded once the lock is free. Begin and finish are tied together by the
 * id of the executing request kept in the session, so each begun execution has to reach finish. A
 * run that fails is a normal reply with success false; an error is returned when a step itself
 * refuses.
 */
#include "lane/lane_execution.hpp"

#include "core/constant_time.hpp"
#include "core/json_decode.hpp"
#include "core/program_log.hpp"
#include "evidence/evidence_claim_rules.hpp"
#include "evidence/local_action_receipt.hpp"
#include "lane/lane_decisions.hpp"
#include "lane/lane_receipts.hpp"
#include "lane/local_action_plan.hpp"

#include <chrono>
#include <cmath>
#include <exception>

namespace kelvanor {
namespace {

constexpr std::string_view kBenchmarkProtocol = "kelvanor.local_action_benchmark.v1";

// The result for outcomes where no service delivered a report of its own. It is copied into each
// outcome and never changed.
const json kFailedResult = json{{"success", false}};

// Used by install and benchmark alike; the model is checked first, so a plan with neither field is
// reported for its model.
Result<std::pair<std::string, std::string>> plan_model(const LocalActionPlanRecord& plan) {
    if (!plan.model)
        return fail("Modele du plan absent.");
    if (!plan.runtime)
        return fail("Runtime du plan absent.");
    return std::pair{*plan.model, *plan.runtime};
}

// An approved state alone is not enough to run: the capability must exist, be unspent, be in time
// and belong to this plan, session and client. The first three have their own texts; any mismatch
// in the binding gives one common text that does not say which part differed. Changes nothing.
Result<void> check_capability(const LocalActionRequest& request, const ActionLaneSession& session,
                              std::uint64_t now) {
    if (!request.capability)
        return fail("Capacite locale absente.");
    const LocalActionCapability& capability = *request.capability;
    if (capability.consumed_at_ms)
        return fail("Capacite locale deja consommee.");
    // The expiry millisecond itself is already too late: with an expiry of 125000, a call at
    // 124999 passes and one at 125000 is refused.
    if (now >= capability.expires_at_ms)
        return fail("Capacite locale expiree.");
    // The last condition refuses a capability issued later than the present time, as after a clock
    // set back; without it such a capability would live longer than granted.
    const bool bound = constant_time_equal(capability.plan_sha256, request.plan_sha256) &&
                       capability.session_id == session.session_id &&
                       capability.client_id == session.client_id &&
                       is_hex_digest(capability.secret_sha256) &&
                       !capability.capability_id.empty() && now >= capability.issued_at_ms;
    if (!bound)
        return fail("Liaison de capacite locale invalide.");
    return {};
}

// Turns the stored plan into the typed action to run. The values come from the plan and the
// session, not from the page's request, which supplies only an id and a digest.
Result<decltype(LocalActionExecution::action)> execution_variant(const LocalActionRequest& request,
                                                                 const ActionLaneSession& session) {
    const LocalActionPlanRecord plan = read_local_action_plan(request.plan);
    if (!plan.target)
        return fail("Cible d'action absente.");
    // A time limit that is a float, negative or absent takes the action's
    // default.
    if (request.action == "benchmark_model") {
        // The benchmark's default is 45 seconds; an install, which may have to download the model,
        // gets 1800.
        auto [model, runtime] = TRY(plan_model(plan));
        return BenchmarkExecution{std::move(model), std::move(runtime),
                                  plan.timeout_seconds.value_or(45)};
    }
    if (request.action == "install_model") {
        // The space requirement stays optional: a plan without one is not refused here, and the
        // preflight then skips the comparison.
        auto [model, runtime] = TRY(plan_model(plan));
        return InstallExecution{std::move(model), std::move(runtime),
                                plan.timeout_seconds.value_or(1800), plan.required_free_gb};
    }
    if (request.action == "export_report") {
        // The report to write is the session's snapshot. Its digest must equal the one in the
        // plan, since that is the content the user saw a digest of in the dialog.
        if (!session.export_snapshot)
            return fail("Snapshot export indisponible.");
        if (plan.content_sha256 != session.export_snapshot->content_sha256)
            return fail("Le contenu export ne correspond plus au plan.");
        return ExportExecution{session.export_snapshot};
    }
    return fail("Action locale non autorisee.");
}

// The preflight is done anew right before the pull, because runtime, disk space and installed
// models may have changed since the plan was prepared.
LocalActionOutcome run_install(const InstallExecution& install,
                               const LocalActionServices& services) {
    if (!install_preflight_allows(services.preflight(install.model, install.runtime),
                                  install.required_free_gb))
        return {false, "Le preflight final a bloque l'installation.", kFailedResult};
    InstallModelRequest request;
    request.model = install.model;
    request.timeout_seconds = install.timeout_seconds;
    request.runtime = install.runtime;
    // Two kinds of failure: an error from the service leaves no report and gives the bare failed
    // result, while a pull that ran and failed keeps its own report as the result.
    const auto pulled = services.install(request);
    if (!pulled)
        return {false, "Installation interrompue par le noyau local.", kFailedResult};
    json result(to_ordered(*pulled));
    if (pulled->success)
        return {true, "Modele installe par la Local Action Lane.", std::move(result)};
    return {false, "Installation terminee avec une erreur.", std::move(result)};
}

LocalActionOutcome run_benchmark(const BenchmarkExecution& benchmark,
                                 const LocalActionServices& services) {
    // The model may have been removed between the approval and now, so its presence is asked
    // again, for the approved runtime and not for any other.
    if (!services.installed(benchmark.model, benchmark.runtime))
        return {false, "Le modele n'est plus installe dans le runtime approuve.", kFailedResult};
    // The runner's own standard question: nothing the client sent reaches
    // the model.
    BenchmarkRequest request;
    request.model = benchmark.model;
    request.runtime = benchmark.runtime;
    request.timeout_seconds = benchmark.timeout_seconds;
    request.protocol = std::string(kBenchmarkProtocol);
    request.force_cpu = false;
    const auto measured = services.benchmark(request);
    if (!measured)
        return {false, "Benchmark interrompu par le noyau local.", kFailedResult};
    // The measurement goes out twice: as the result, which the finish step summarises for the
    // request, and as the full measurement for the reply. The early returns above leave the second
    // one at its default.
    json result = benchmark_result_to_value(*measured);
    if (measured->success)
        return {true, "Benchmark Local Action Lane termine.", result, result};
    return {false, "Benchmark termine sans preuve valide.", result, result};
}

// Accepts markdown only and checks this before the service is called, so a refused format writes
// no file.
LocalActionOutcome run_export(const ExportExecution& report, const LocalActionServices& services) {
    if (report.report->format != "markdown")
        return {false, "Format export refuse.", kFailedResult};
    auto written = services.export_report(*report.report);
    if (!written)
        return {false, "Export refuse ou interrompu par le noyau local.", kFailedResult};
    return {true, "Rapport exporte par la Local Action Lane.", std::move(*written)};
}

// The action's own failed outcome, for a fault that escaped a service.
LocalActionOutcome interrupted(const LocalActionExecution& execution) {
    if (std::holds_alternative<InstallExecution>(execution.action))
        return {false, "Installation interrompue par le noyau local.", kFailedResult};
    if (std::holds_alternative<BenchmarkExecution>(execution.action))
        return {false, "Benchmark interrompu par le noyau local.", kFailedResult};
    return {false, "Export refuse ou interrompu par le noyau local.", kFailedResult};
}

} // namespace

// Each field is given by position and by name. Only presence and type are checked here; the
// schema's value and the digest's form are judged by the later steps.
Result<ExecuteLocalActionRequest> ExecuteLocalActionRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "ExecuteLocalActionRequest", 3));
    ExecuteLocalActionRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.request_id = TRY(reader.required<std::string>(1, "request_id"));
    request.plan_sha256 = TRY(reader.required<std::string>(2, "plan_sha256"));
    return request;
}

// Everything from the first check to the marking as executing happens under one lock, so of two
// calls for the same request only one can get an execution. All checks precede the first write: a
// refusal leaves the capability unspent, apart from the expiry of those that are due.
Result<LocalActionExecution> begin_local_action_execution(ActionLaneState& state,
                                                          std::string_view request_id,
                                                          std::string_view plan_sha256,
                                                          bool confirmed) {
    if (!confirmed)
        return fail("Confirmation systeme d'execution requise.");
    // Read once, so that expiry, the capability check and the stored times all use the same
    // moment.
    const std::uint64_t now = state.now();
    return state.locked([&](LaneSlot& slot) -> Result<LocalActionExecution> {
        if (!slot)
            return fail(std::string(kLaneStopped));
        ActionLaneSession& session = *slot;
        // Has to run before the state is read: a capability that lapsed while the dialog was open
        // then shows as the state "expired" in the refusal.
        expire_stale_capabilities(session.requests, now);
        if (session.closed_by_request_id)
            return fail(std::string(kLaneClosing));
        // One action at a time for the whole lane, whichever request it belongs to; the text names
        // the one that is running.
        if (session.executing_request_id)
            return fail("Une action locale est deja en cours: " + *session.executing_request_id +
                        ".");
        LocalActionRequest* request = TRY(find_lane_request(session, request_id));
        if (request->state != RequestState::approved)
            return fail("Demande non executable dans l'etat " +
                        std::string(request_state_name(request->state)) + ".");
        // The form and both lengths are settled before the comparison, so an empty or shortened
        // digest on either side cannot count as equal.
        if (!is_hex_digest(plan_sha256) || request->plan_sha256.size() != 64 ||
            !constant_time_equal(plan_sha256, request->plan_sha256))
            return fail("Empreinte de plan refusee.");
        TRY(check_capability(*request, session, now));
        // Built before anything is written, so a plan without a usable target, or a snapshot that
        // no longer matches, does not cost the user the capability.
        auto action = TRY(execution_variant(*request, session));

        // Spent before the action starts, not after it. If the run fails or the program ends
        // midway, the same approval cannot start the action a second time.
        request->capability->consumed_at_ms = now;
        request->state = RequestState::executing;
        request->execution_confirmation_channel = "os_native_dialog";
        request->updated_at_ms = now;
        // The finish step accepts a result only for this id, and until it clears the mark no other
        // action can begin.
        session.executing_request_id = request->request_id;
        return LocalActionExecution{request->request_id, request->plan_sha256, std::move(action)};
    });
}

// Decides whether a pull may start. Readiness must be stated as true; a missing or mistyped value
// blocks. The other two members block only when they are usable: an unknown installed flag or
// unknown free space does not stop the install.
bool install_preflight_allows(const Result<ordered_json>& preflight,
                              std::optional<double> required_free_gb) {
    if (!preflight || !preflight->is_object())
        return false;
    // Yields a null pointer for an absent key, so each caller tests for presence before the type.
    const auto member = [&](const char* key) -> const ordered_json* {
        const auto it = preflight->find(key);
        return it == preflight->end() ? nullptr : &*it;
    };
    const ordered_json* ready = member("runtime_ready");
    if (!ready || !ready->is_boolean() || !ready->get<bool>())
        return false;
    const ordered_json* installed = member("model_already_installed");
    if (installed && installed->is_boolean() && installed->get<bool>())
        return false;
    // Equal amounts are enough: with 6.5 required, 6.5 free passes and 6.4 does not.
    const ordered_json* free = member("storage_free_gb");
    if (!free || !free->is_number() || !required_free_gb)
        return true;
    const double available = free->get<double>();
    // A NaN on either side compares false, so it never lets a pull through.
    return available >= *required_free_gb;
}

// To be called without the lane lock, since a pull can take many minutes and the lane must stay
// readable meanwhile. No exception from a service may leave here: it would skip the finish step,
// and the lane would stay marked as executing.
LocalActionOutcome run_local_action(const LocalActionExecution& execution,
                                    const LocalActionServices& services) {
    try {
        return std::visit(
            [&](const auto& action) -> LocalActionOutcome {
                using Action = std::decay_t<decltype(action)>;
                if constexpr (std::is_same_v<Action, InstallExecution>)
                    return run_install(action, services);
                else if constexpr (std::is_same_v<Action, BenchmarkExecution>)
                    return run_benchmark(action, services);
                else
                    return run_export(action, services);
            },
            execution.action);
    } catch (...) {
        log_fault("a lane action ended with an exception");
        return interrupted(execution);
    }
}

// Accepts the result only for the request that the begin step marked, and only while that request
// is still executing; a lane stopped meanwhile gives an error instead. Both failed and successful
// runs end here, and both release the lane for the next action unless it closes.
Result<FinishedLocalAction> finish_local_action_execution(ActionLaneState& state,
                                                          std::string_view request_id, bool success,
                                                          std::uint64_t elapsed_ms, json result) {
    const std::uint64_t now = state.now();
    return state.locked([&](LaneSlot& slot) -> Result<FinishedLocalAction> {
        if (!slot)
            return fail(std::string(kLaneStopped));
        if (!slot->executing_request_id || *slot->executing_request_id != request_id)
            return fail("Action en cours incoherente.");
        LocalActionRequest* request = TRY(find_lane_request(*slot, request_id));
        if (request->state != RequestState::executing)
            return fail("Action locale non marquee en execution.");
        request->state = success ? RequestState::completed : RequestState::failed;
        request->updated_at_ms = now;
        // The request keeps a summary, not the service's whole report, so the stored state, the
        // view and the receipt speak of the same condensed result.
        request->result =
            summarise_local_action_result(request->action, success, std::move(result));
        slot->executing_request_id.reset();
        // A benchmark, or a model installed, changes what the lane's scope was
        // frozen from, so it ends the lane; the client still reads how it
        // went until it closes.
        if (request->action == "benchmark_model" || (request->action == "install_model" && success))
            close_lane_after_outcome(*slot, request_id, now);
        // Built after the state and the result are final, because the receipt and the view are
        // read from the request itself. Both are made under the lock, so no later change can come
        // between them.
        json receipt = TRY(build_local_action_receipt(*request, true, elapsed_ms));
        return FinishedLocalAction{build_local_action_request_view(*request), std::move(receipt)};
    });
}

// Runs the whole command in order: check, dialog, begin, run, finish, record. No lane lock is held
// while the dialog is open or the action runs, which is why begin repeats the checks and finish
// verifies the executing id.
Result<json> request_native_local_action_execution(const AppHandle& app, ActionLaneState& state,
                                                   const ExecuteLocalActionRequest& request,
                                                   const LocalActionServices& services,
                                                   const EvidenceLedgerEnv& ledger) {
    // Checked before the dialog, so a document of another kind never brings up a confirmation.
    if (request.schema != "kelvanor.local_action_execution_confirmation.v1")
        return fail("Schema de confirmation d'execution invalide.");
    const ConfirmDialog dialog = TRY(check_local_action_decision(
        state, request.request_id, request.plan_sha256, NativeDecisionKind::execution));
    // An error from the dialog and a cancel by the user both end the command here; the request is
    // still approved, and its capability unspent, until it expires.
    if (!TRY(confirm_in_native_dialog(app, dialog)))
        return fail("Execution annulee dans la boite de dialogue systeme.");
    const LocalActionExecution execution =
        TRY(begin_local_action_execution(state, request.request_id, request.plan_sha256, true));

    // A steady clock, so a change of the system time during a long pull cannot distort the
    // duration. It starts after the dialog: the user's thinking time is not counted.
    const auto started = std::chrono::steady_clock::now();
    LocalActionOutcome outcome = run_local_action(execution, services);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    FinishedLocalAction finished = TRY(finish_local_action_execution(
        state, execution.request_id, outcome.success, static_cast<std::uint64_t>(elapsed.count()),
        std::move(outcome.result)));

    // The lane lock is released by now: the ledger's lock is never taken
    // while it is held.
    const Result<json> recorded = record_local_action_evidence(app, finished.receipt, ledger);
    // The reply reports the run's own outcome in "success", so it is sent for a failed action too.
    // What became of the receipt is told apart, in the "ledger" block.
    json reply{{"schema", "kelvanor.local_action_execution_result.v0"},
               {"contract_version", kLaneContractVersion},
               {"request_id", execution.request_id},
               {"plan_sha256", execution.plan_sha256},
               {"success", outcome.success},
               {"message", outcome.message},
               {"request", json(finished.request)},
               {"receipt", std::move(finished.receipt)},
               {"ledger", receipt_ledger_block(recorded)}};
    // The key exists for benchmarks only, and also for one that failed, so the page can count on
    // finding it there.
    if (std::holds_alternative<BenchmarkExecution>(execution.action))
        reply["benchmark_result"] = std::move(outcome.measured);
    return reply;
}

} // namespace kelvanor
