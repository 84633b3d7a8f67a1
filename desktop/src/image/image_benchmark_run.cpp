/*
 * Times one fixed ComfyUI workflow and keeps a JSON record of how it went. The start path plans,
 * asks for consent, plans again, registers the record, posts the workflow and, once a prompt id
 * has come back, hands a polling task to `env.spawn` or to the blocking pool. That task, the
 * cancel call and the read call meet in the shared `ImageBenchmarkState` and address the run by
 * its id, so they must expect it to have ended or been replaced since they last looked. Callers
 * receive the record as serialised text, with fields in a declared order.
 */
#include "image/image_benchmark_run.hpp"

#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "image/comfyui_exchange.hpp"
#include "image/comfyui_history_record.hpp"
#include "image/run_record_order.hpp"
#include "platform/http/http_client.hpp"

#include <limits>
#include <thread>

namespace kelvanor {
namespace {

// Caps the submission reply and each history reply alike, at 524288 bytes.
constexpr std::size_t kReceiptBytes = 512 * 1024;
constexpr auto kPollSleep = std::chrono::milliseconds(750);
// Compared with whole elapsed seconds using `>`: 179.9 s truncates to 179 and goes on, 180 s ends
// the run, which gives the three minutes named in the timeout summary.
constexpr std::int64_t kTimeoutSeconds = 179;
// Consecutive failed history reads that are tolerated; the fourth in a row ends the run.
constexpr unsigned kUnreachableAfter = 3;

constexpr const char* kRunFields[] = {
    "schema_version",   "run_id",          "status",     "headline",     "summary",
    "started_at_ms",    "completed_at_ms", "checkpoint", "protocol",     "workflow_sha256",
    "prompt_id_sha256", "metrics",         "evidence",   "failure_class"};
constexpr const char* kCheckpointFields[] = {"label", "id_sha256"};
constexpr const char* kProtocolFields[] = {"id",
                                           "width",
                                           "height",
                                           "steps",
                                           "cfg",
                                           "sampler",
                                           "scheduler",
                                           "seed",
                                           "batch_size",
                                           "output_node",
                                           "prompt_kind",
                                           "performance_scope",
                                           "quality_scored"};
constexpr const char* kMetricsFields[] = {"total_elapsed_ms",     "history_polls",
                                          "queue_was_empty",      "completion_observed",
                                          "performance_measured", "quality_measured"};
// Serves twice: it orders the evidence for output, and `initial_evidence` walks it to give each
// key a starting value, so a flag added here starts as false.
constexpr const char* kEvidenceFields[] = {"source",
                                           "network_scope",
                                           "native_confirmation_recorded",
                                           "fixed_workflow_sent",
                                           "request_body_sent",
                                           "checkpoint_catalog_read",
                                           "queue_count_read",
                                           "queue_details_read",
                                           "exact_prompt_history_read",
                                           "other_history_read",
                                           "image_generated",
                                           "image_bytes_read_by_kelvanor",
                                           "output_metadata_exported",
                                           "raw_history_persisted",
                                           "workflow_exported",
                                           "model_download_started",
                                           "cloud_api_used",
                                           "credentials_sent",
                                           "preview_may_exist_in_comfyui_temp",
                                           "may_still_be_running"};

struct StatusTexts {
    const char* headline;
    const char* summary;
};

// Any status not tested here gets the timeout texts from the last return. "failed" must therefore
// not come through this function; `mark_failed` writes its own headline and summary.
StatusTexts texts_of(std::string_view status) {
    if (status == "submitting")
        return {"Envoi du rendu standard",
                "ComfyUI valide le workflow fixe avant de le placer dans sa file locale."};
    if (status == "running")
        return {"Rendu standard en cours",
                "Kelvanor attend uniquement l'historique de ce rendu, sans lire l'image produite."};
    if (status == "cancel_requested")
        return {"Retrait de file demandé",
                "ComfyUI a reçu la demande ciblée. Si le rendu avait déjà commencé, arrêtez-le "
                "depuis ComfyUI afin d'éviter une interruption globale risquée."};
    if (status == "completed")
        return {"Rendu standard mesuré",
                "ComfyUI a terminé le workflow fixe. Le temps total inclut le chargement du "
                "checkpoint, l'échantillonnage et le décodage."};
    return {"Délai de mesure dépassé",
            "Aucune fin n'a été attestée en trois minutes. Vérifiez la file dans ComfyUI ; "
            "Kelvanor ne force pas une interruption globale."};
}

// Status, headline and summary change together here, so a reader never sees the texts of an
// earlier state beside a new status.
void set_status(json& record, std::string_view status) {
    const StatusTexts texts = texts_of(status);
    record["status"] = status;
    record["headline"] = texts.headline;
    record["summary"] = texts.summary;
}

// Uses the wall clock, which can be set back during a run. The comparison then gives 0 where the
// unsigned subtraction would wrap to a huge number.
std::uint64_t elapsed_since(std::uint64_t started_at_ms) {
    const std::uint64_t now = now_ms();
    return now > started_at_ms ? now - started_at_ms : 0;
}

// Needs the `metrics` object to be in the record already; shared by the completed, failed and
// timed-out endings.
void finish(json& record, std::uint64_t started_at_ms) {
    record["completed_at_ms"] = now_ms();
    record["metrics"]["total_elapsed_ms"] = elapsed_since(started_at_ms);
}

// The message becomes the summary shown to the user, while `failure_class` is the stable word for
// programs. Works on the record in place, so it has to run inside a state update.
void mark_failed(json& record, std::uint64_t started_at_ms, const std::string& failure_class,
                 const std::string& message) {
    record["status"] = "failed";
    record["headline"] = "Rendu standard non mesuré";
    record["summary"] = message;
    finish(record, started_at_ms);
    record["failure_class"] = failure_class;
    record["evidence"]["may_still_be_running"] = false;
}

// Marks the run failed and answers its document, or the marking's error.
Result<std::string> failed_run(ImageBenchmarkState& state, const std::string& run_id,
                               std::uint64_t started_at_ms, const std::string& failure_class,
                               const std::string& message) {
    // The lambda borrows the caller's strings, which works because the update's result is awaited
    // right here.
    const json record = TRY(state.update(run_id, [&](ImageBenchmarkRun& run) {
        mark_failed(run.run_record, started_at_ms, failure_class, message);
    }));
    return serialize_image_benchmark_run(record);
}

// Asked of both plans, before the dialog and after it. A queue that is not empty refuses the run,
// since waiting behind other prompts would count in the measured time.
bool runnable(const ImageBenchmarkPlan& plan) {
    return plan.action_available() && plan.status == "ready" && plan.queue_remaining == 0;
}

json initial_evidence() {
    json evidence = json::object();
    // Filling every declared key first means the document has no missing flag; the lines below
    // then replace the two texts and raise the flags that hold from the start.
    for (const char* key : kEvidenceFields)
        evidence[key] = false;
    evidence["source"] = "comfyui_loopback_fixed_workflow";
    evidence["network_scope"] = "127.0.0.1_only";
    // The record is built after the dialog was accepted and the second plan succeeded, which is
    // why consent, catalog and queue count can already be true.
    for (const char* key :
         {"native_confirmation_recorded", "fixed_workflow_sent", "request_body_sent",
          "checkpoint_catalog_read", "queue_count_read", "preview_may_exist_in_comfyui_temp"})
        evidence[key] = true;
    return evidence;
}

// Common base for the submission and the queue removal. The default method is left alone, so
// callers set POST, the content type and the body themselves.
HttpRequest comfy_request(std::uint16_t port, std::string path) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + path;
    request.headers = {{"Accept", "application/json"}};
    request.connect_timeout = std::chrono::milliseconds(900);
    request.total_timeout = std::chrono::seconds(5);
    request.max_reply_bytes = kReceiptBytes;
    request.allow_proxy = false;
    return request;
}

// A class name from ComfyUI, shown only when it is a short dotted
// identifier: an exception message or traceback could carry paths or the
// prompt, a type name cannot.
std::optional<std::string> type_name_of(const std::optional<std::string>& given) {
    if (!given)
        return std::nullopt;
    const std::string& name = *given;
    // One unfit character rejects the whole name, nothing is cut out or shortened:
    // "torch.OutOfMemoryError" passes, "C:/models/x" does not because of ':' and '/'.
    if (name.empty() || name.size() > 80)
        return std::nullopt;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!allowed)
            return std::nullopt;
    }
    return name;
}

// Each part is optional. With node type KSampler and exception type RuntimeError the detail is
// "nœud KSampler, exception RuntimeError"; with the exception alone it is "exception
// RuntimeError"; with neither, the parentheses disappear too.
std::string execution_error_summary(const std::optional<ComfyExecutionError>& error) {
    std::string detail;
    if (error) {
        if (const auto node = type_name_of(error->node_type))
            detail = "nœud " + *node;
        if (const auto exception = type_name_of(error->exception_type))
            detail += (detail.empty() ? "exception " : ", exception ") + *exception;
    }
    return "ComfyUI a signalé une erreur d'exécution" +
           (detail.empty() ? "" : " (" + detail + ")") + ". Aucun résultat brut n'est exporté.";
}

} // namespace

std::string new_image_benchmark_run_id() {
    // The time makes ids sort roughly by start, and the 8 random bytes, written as 16 hex digits,
    // separate runs begun in the same millisecond.
    return random_id("img-" + std::to_string(now_ms()) + "-", 8);
}

// The accepted id is later appended to the "/history/" path, so the narrow alphabet also keeps
// '/', '?' and '%' from changing which address is read. A usual 36-character UUID passes, and "
// ab-1 " comes back as "ab-1".
std::optional<std::string> validate_prompt_id(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty() || trimmed.size() > 96)
        return std::nullopt;
    for (const char c : trimmed) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed)
            return std::nullopt;
    }
    return std::string(trimmed);
}

HistoryReading comfyui_history_outcome(const json& history, std::string_view prompt_id) {
    const ComfyHistoryRecord read = read_comfyui_history(history, prompt_id);
    // No status for this prompt yet is the normal answer while it waits or runs; the default
    // reading is pending, so the monitor polls again.
    if (!read.status_present)
        return {};
    const bool success = read.status_str == "success";
    // Once completed, only the word "success" counts as success; any other status text, an empty
    // one included, is a failure.
    if (read.completed)
        return {success ? HistoryOutcome::succeeded : HistoryOutcome::failed, {}};
    const bool reported = read.status_str == "error";
    // Either sign is enough when `completed` is false: the status word "error", or an execution
    // error found in the record. Status "success" with `completed` false and no such error stays
    // pending.
    if (!reported && !read.execution_error)
        return {};
    return {HistoryOutcome::execution_error, execution_error_summary(read.execution_error)};
}

Result<ConfirmDialog> image_benchmark_confirmation(const ImageBenchmarkPlan& plan) {
    // Refused before any dialog is shown, so the user is not asked to consent to a run that cannot
    // start.
    if (!runnable(plan))
        return fail("Le préflight IA Image n'autorise pas ce rendu.");
    if (!plan.selected_checkpoint)
        return fail("Sélectionnez un checkpoint installé avant de continuer.");
    return ConfirmDialog{
        "Lancer le benchmark IA Image",
        "Local Tarvelo va envoyer un workflow fixe à ComfyUI sur ce PC.\n\nCheckpoint : " +
            plan.selected_checkpoint->id +
            "\nProtocole : 512 × 512 · 20 étapes · seed fixe · batch 1\nSortie : aperçu "
            "temporaire ComfyUI\n\nKelvanor chronomètre le rendu mais ne lit ni l'image ni son "
            "chemin. Aucun cloud, aucune clé API et aucun téléchargement de modèle ne seront "
            "utilisés.",
        "Lancer le rendu", "Annuler"};
}

// The three nested objects and the checkpoint are ordered separately because ordering the outer
// fields does not reach inside them. A missing section is replaced by an empty object before it is
// ordered.
std::string serialize_image_benchmark_run(const json& record) {
    ordered_json out = in_order(record, kRunFields);
    out["checkpoint"] =
        in_order(json_copy_or(record, "/checkpoint", json::object()), kCheckpointFields);
    out["protocol"] = in_order(json_copy_or(record, "/protocol", json::object()), kProtocolFields);
    out["metrics"] = in_order(json_copy_or(record, "/metrics", json::object()), kMetricsFields);
    out["evidence"] = in_order(json_copy_or(record, "/evidence", json::object()), kEvidenceFields);
    return declared_json_text(out);
}

// The steady clock matters for the timeout: a change of system time neither shortens nor stretches
// it. The empty second member leaves `spawn` unset.
ImageBenchmarkRunEnv ImageBenchmarkRunEnv::real() {
    return {{[](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
             [] { return std::chrono::steady_clock::now(); }},
            {}};
}

Result<std::string> start_comfyui_image_benchmark(const AppHandle& app,
                                                  const std::shared_ptr<ImageBenchmarkState>& state,
                                                  const ImageBenchmarkRequest& request,
                                                  const ImageBenchmarkRunEnv& env) {
    // Order matters here: nothing is registered or sent before consent, and each early return up
    // to `state->start` leaves no run behind.
    const ImageBenchmarkPlan first = TRY(plan_comfyui_image_benchmark(request));
    const ConfirmDialog dialog = TRY(image_benchmark_confirmation(first));
    if (!TRY(confirm_in_native_dialog(app, dialog, kAccentedDialogTexts)))
        return fail(std::string(kImageBenchmarkCancelledText));
    // Checked after the dialog because another run may have started while it was open.
    TRY(state->check_can_start());
    const std::uint16_t port = request.port.value_or(kComfyDefaultPort);

    // The dialog can stay open for a long time, so checkpoint and queue are looked at afresh. The
    // run uses this second plan, never the first one.
    const ImageBenchmarkPlan second = TRY(plan_comfyui_image_benchmark(request));
    if (!runnable(second))
        return fail("Le préflight IA Image a changé ; préparez de nouveau le benchmark.");
    if (!second.selected_checkpoint)
        return fail("Sélectionnez un checkpoint installé avant de continuer.");
    // Refers into `second`, which must stay alive as long as `checkpoint` is used.
    const CheckpointEntry& checkpoint = *second.selected_checkpoint;
    // The same string is hashed for `workflow_sha256` and pasted into the request body, so the
    // hash describes exactly the workflow text that is sent.
    const std::string workflow = standard_workflow_text(checkpoint.id);

    const std::string run_id = new_image_benchmark_run_id();
    const std::uint64_t started_at_ms = now_ms();
    json record = json::object();
    record["schema_version"] = kImageBenchmarkRunSchema;
    record["run_id"] = run_id;
    set_status(record, "submitting");
    record["started_at_ms"] = started_at_ms;
    record["completed_at_ms"] = nullptr;
    record["checkpoint"] = {{"label", checkpoint.id}, {"id_sha256", checkpoint.id_sha256}};
    // Goes through text to turn the declared-order protocol into the plain `json` type of the
    // record; serialising restores the order from `kProtocolFields`.
    record["protocol"] = json::parse(declared_json_text(standard_benchmark_protocol()));
    record["workflow_sha256"] = sha256_hex(workflow);
    record["prompt_id_sha256"] = nullptr;
    record["metrics"] = {{"total_elapsed_ms", nullptr},   {"history_polls", 0u},
                         {"queue_was_empty", true},       {"completion_observed", false},
                         {"performance_measured", false}, {"quality_measured", false}};
    record["evidence"] = initial_evidence();
    record["failure_class"] = nullptr;
    // Registered without a prompt id, before the request leaves. Until the receipt arrives the run
    // is visible as "submitting" and a cancel is refused for lack of an id.
    TRY(state->start({record, std::nullopt, port}));

    // From here on the run exists: a failure before the receipt is its outcome.
    HttpRequest submit = comfy_request(port, "/prompt");
    submit.method = "POST";
    submit.headers.emplace_back("Content-Type", "application/json");
    submit.body =
        R"({"client_id":)" + json("kelvanor-" + run_id).dump() + R"(,"prompt":)" + workflow + "}";
    const HttpResult reply = http_send(submit);
    // Returns a successful `Result` holding the failed run's document, so the caller can show it
    // like any other run.
    const auto submission_failed = [&](const std::string& message) {
        return failed_run(*state, run_id, started_at_ms, "submission_failed", message);
    };
    if (!reply) {
        const HttpError& error = reply.error();
        // The tests go from specific to general. Since `response_started` comes before `timeout`,
        // a timeout in the middle of the body is reported as an interrupted read, not as a missing
        // acknowledgement.
        if (error.kind == HttpErrorKind::too_large)
            return submission_failed("Réponse ComfyUI refusée : taille excessive.");
        if (error.response_started)
            return submission_failed("Lecture de la réponse ComfyUI interrompue.");
        if (error.kind == HttpErrorKind::timeout)
            return submission_failed("ComfyUI n'a pas accusé réception du workflow à temps.");
        return submission_failed("Impossible d'envoyer le workflow au runtime ComfyUI local.");
    }
    // Kept apart from the refusal below to give its own message: 302 is a refused redirection, 400
    // a refused workflow.
    if (reply->status >= 300 && reply->status <= 399)
        return submission_failed("Redirection ComfyUI refusée.");
    if (reply->status < 200 || reply->status > 299)
        return submission_failed("ComfyUI a refusé le workflow standard.");
    const auto receipt = parse_json_strict(reply->body);
    if (!receipt)
        return submission_failed("Reçu JSON ComfyUI invalide.");
    std::optional<std::string> prompt_id;
    if (const std::string* given = find_json_member_text(*receipt, "prompt_id"))
        prompt_id = validate_prompt_id(*given);
    // The reply was valid JSON but carried no usable id, hence a failure class different from the
    // transport errors. Without an id neither the history nor the queue entry could be addressed.
    if (!prompt_id)
        return failed_run(*state, run_id, started_at_ms, "workflow_rejected",
                          "ComfyUI a refusé le workflow standard ou n'a pas retourné de reçu "
                          "borné.");

    // The document receives only the hash of the prompt id; the id itself stays in the run for the
    // cancel call. Both are stored before the monitor starts.
    const json running = TRY(state->update(run_id, [&](ImageBenchmarkRun& run) {
        set_status(run.run_record, "running");
        run.run_record["prompt_id_sha256"] = sha256_hex(*prompt_id);
        run.prompt_id = *prompt_id;
    }));
    // Everything is captured by value because the task outlives this call; the shared pointer
    // keeps the state alive for it.
    auto follow = [state, run_id, prompt = *prompt_id, port, started_at_ms, monitor = env.monitor] {
        monitor_comfyui_image_benchmark(state, run_id, prompt, port, started_at_ms, monitor);
    };
    if (env.spawn)
        env.spawn(std::move(follow));
    else
        app.runtime->blocking.submit(std::move(follow));
    // Answers the snapshot taken at "running"; later progress is read through
    // `get_comfyui_image_benchmark`.
    return serialize_image_benchmark_run(running);
}

// Sole loop of the run: wait, check that the run is still wanted, check the time, read the
// history, record the poll, then act on the outcome. Each ending writes its final state in one
// update and returns; a pending outcome loops.
void monitor_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                     const std::string& run_id, const std::string& prompt_id,
                                     std::uint16_t port, std::uint64_t started_at_ms,
                                     const ImageBenchmarkMonitorEnv& env) {
    const auto start = env.monotonic_now();
    unsigned failures = 0;
    // The update's result is dropped here and below because nobody waits for this task, so there
    // is no one to hand an error to.
    const auto end_failed = [&](const std::string& failure_class, const std::string& message) {
        (void)state->update(run_id, [&](ImageBenchmarkRun& run) {
            mark_failed(run.run_record, started_at_ms, failure_class, message);
        });
    };
    for (;;) {
        // Sleeping first gives ComfyUI time to take the prompt and also spaces out the retries,
        // since `continue` comes back here.
        env.sleep(kPollSleep);
        // Read again on every turn: an error means the run can no longer be found under this id,
        // and a finished status means its ending is already written. Polling on would overwrite
        // it.
        const auto current = state->current(run_id);
        if (!current || image_benchmark_finished(image_record_status(current->run_record)))
            return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::seconds>(env.monotonic_now() - start).count();
        if (elapsed > kTimeoutSeconds) {
            (void)state->update(run_id, [&](ImageBenchmarkRun& run) {
                set_status(run.run_record, "timed_out");
                finish(run.run_record, started_at_ms);
                run.run_record["failure_class"] = "history_timeout";
                // Running out of time says nothing about ComfyUI, which may still be rendering, so
                // the flag is raised instead of cleared.
                run.run_record["evidence"]["may_still_be_running"] = true;
            });
            return;
        }
        const auto history = comfyui_json_exchange(port, "/history/" + prompt_id, kReceiptBytes);
        if (!history) {
            failures = std::min(failures + 1, 255u);
            // Failures 1, 2 and 3 go round again and the fourth ends the run. Any readable answer
            // in between resets the count.
            if (failures > kUnreachableAfter) {
                end_failed("history_unreachable",
                           "Le runtime ComfyUI ne répond plus pendant la mesure.");
                return;
            }
            continue;
        }
        failures = 0;
        const HistoryReading reading = comfyui_history_outcome(*history, prompt_id);
        const HistoryOutcome outcome = reading.outcome;
        (void)state->update(run_id, [&](ImageBenchmarkRun& run) {
            json& polls = run.run_record["metrics"]["history_polls"];
            const std::uint64_t count = polls.is_number_integer() ? polls.get<std::uint64_t>() : 0;
            // Counts in 64 bits and stops at 4294967295, so the figure stays within 32 bits and
            // cannot wrap to 0. A count that is not an integer restarts from 0.
            polls = std::min<std::uint64_t>(count + 1, std::numeric_limits<std::uint32_t>::max());
            run.run_record["evidence"]["exact_prompt_history_read"] = true;
        });
        // The history entry is the evidence for both the measurement and the generated image; the
        // image itself is not opened.
        if (outcome == HistoryOutcome::succeeded) {
            (void)state->update(run_id, [&](ImageBenchmarkRun& run) {
                set_status(run.run_record, "completed");
                finish(run.run_record, started_at_ms);
                run.run_record["metrics"]["completion_observed"] = true;
                run.run_record["metrics"]["performance_measured"] = true;
                run.run_record["evidence"]["image_generated"] = true;
                run.run_record["evidence"]["may_still_be_running"] = false;
            });
            return;
        }
        if (outcome == HistoryOutcome::failed) {
            end_failed("workflow_failed", "ComfyUI a terminé le workflow avec une erreur. Aucun "
                                          "résultat brut n'est exporté.");
            return;
        }
        if (outcome == HistoryOutcome::execution_error) {
            end_failed("workflow_execution_error", reading.summary);
            return;
        }
    }
}

Result<std::string>
cancel_pending_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                       const std::string& run_id) {
    // Works on a copy of the run, so the exchange below needs no hold on the state.
    const ImageBenchmarkRun target = TRY(state->current(run_id));
    if (image_benchmark_finished(image_record_status(target.run_record)))
        return serialize_image_benchmark_run(target.run_record);
    if (!target.prompt_id)
        return fail("Le rendu n'a pas encore reçu son identifiant ComfyUI.");
    // Uses the port stored at the start, so the request reaches the same ComfyUI that took the
    // prompt.
    HttpRequest removal = comfy_request(target.port, "/queue");
    removal.method = "POST";
    removal.headers.emplace_back("Content-Type", "application/json");
    // Gives {"delete":["<prompt id>"]}, which names this one prompt and leaves other queue entries
    // alone.
    removal.body = json{{"delete", json::array({*target.prompt_id})}}.dump();
    const HttpResult reply = http_send(removal);
    if (!reply)
        return fail("ComfyUI n'a pas reçu la demande ciblée.");
    if (reply->status < 200 || reply->status > 299)
        return fail("ComfyUI a refusé la demande ciblée.");
    const json record = TRY(state->update(run_id, [](ImageBenchmarkRun& run) {
        // The monitor may have ended the run while the request was under way. Its final status is
        // then kept and returned, and not replaced by "cancel_requested".
        if (image_benchmark_finished(image_record_status(run.run_record)))
            return;
        set_status(run.run_record, "cancel_requested");
        // Removal from the queue does not stop a render that has already begun.
        run.run_record["evidence"]["may_still_be_running"] = true;
    }));
    return serialize_image_benchmark_run(record);
}

Result<std::string> get_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                                const std::optional<std::string>& run_id) {
    const json record = TRY(state->get(run_id));
    // An empty answer is a normal one, so it becomes the JSON text "null" and not an error.
    if (record.is_null())
        return std::string("null");
    return serialize_image_benchmark_run(record);
}

} // namespace kelvanor
