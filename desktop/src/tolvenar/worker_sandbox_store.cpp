/*
 * Prepares, checks and clears the batch of worker workspaces kept under one root folder in the
 * application data. A prepare request is first reduced to a batch spec; under the lock, the
 * current manifest is then read, a new batch folder is created and verified, and active.json is
 * swapped to name it before the old folder goes. Prepare and status share the same reader, which
 * can put a backup manifest back in place, so even a status request may rename files. Clearing
 * works on the root folder as a whole and does not read the manifest.
 */
#include "tolvenar/worker_sandbox_store.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/random_id.hpp"
#include "core/scope_guard.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/worker_sandbox_batch.hpp"
#include "tolvenar/worker_sandbox_verify.hpp"

#include <cstdio>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrepareSchema = "kelvanor.tolvenar_worker_sandbox_prepare_request.v1";

// On POSIX, rename replaces an existing target in one step, so a reader finds either the old file
// or the new one. Both paths must be on the same file system, otherwise the call fails. errno is
// read before anything else can change it.
IoResult<void> rename_over(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return fail_errno(errno);
    return {};
}

// Gives the same text for each batch. The outer braces become a JSON object because both elements
// are pairs that begin with a string, while the six rules become an array.
json public_task() {
    return {{"objective", "Construire un mini-jeu web deterministe dans lequel le joueur relie "
                          "trois sources de signal a leurs recepteurs correspondants."},
            {"rules",
             {"Le plateau est une grille 9 x 9 generee depuis un seed entier.",
              "Trois paires source-recepteur utilisent trois couleurs distinctes.",
              "Un chemin ne traverse ni un obstacle ni un autre chemin.",
              "Une partie est gagnee lorsque les trois paires sont reliees.",
              "Nouvelle partie et Reinitialiser restaurent un etat deterministe.",
              "Clavier, souris et tactile doivent rester jouables sans dependance reseau."}}};
}

// The request and the experiment are checked before any lock is taken: a
// refused request touches no state and waits for no other batch.
Result<SandboxBatchSpec> batch_spec_of(const PrepareTolvenarWorkerSandboxRequest& request,
                                       const WorkerSandboxSetup& setup) {
    if (request.schema != kPrepareSchema)
        return fail("Contrat de preparation du sandbox Tolvenar invalide.");
    // This callback is called without a test for emptiness, unlike now_ms, so the setup must
    // provide it: an empty std::function throws.
    TRY(setup.validate_compile_result(request.tolvenar_result));
    if (!request.tolvenar_result.is_object() || !request.tolvenar_result.contains("experiment"))
        return fail("Experience Tolvenar absente.");
    const json& experiment = request.tolvenar_result["experiment"];
    const json* protocol_ready = find_json_pointer(experiment, "/readiness/protocol_ready");
    // The comparison is with a JSON boolean, so the text "true" or the number 1 counts as not
    // ready.
    if (!protocol_ready || *protocol_ready != json(true))
        return fail("Le protocole Tolvenar doit etre pret avant le sandbox.");
    const auto experiment_id = tolvenar_text_member(experiment, "experiment_id");
    if (!is_tolvenar_experiment_id(experiment_id))
        return fail("Identifiant d'experience Tolvenar invalide.");
    const json* digest = find_json_pointer(experiment, "/integrity/digest");
    if (!digest || !digest->is_string() || !is_sha256_hex(digest->get<std::string>()))
        return fail("Empreinte d'experience Tolvenar absente.");
    const auto protocol_digest = tolvenar_text_member(experiment, "protocol_digest");
    if (!protocol_digest || !is_sha256_hex(std::string(*protocol_digest)))
        return fail("Empreinte de protocole Tolvenar absente.");
    if (!experiment.contains("protocol"))
        return fail("Protocole Tolvenar absent.");
    const json& protocol = experiment["protocol"];
    const json* bundle = find_json_pointer(protocol, "/starter/bundle_sha256");
    // The digest is compared as exact text with the starter set in use, so the same digest in
    // upper case is refused.
    if (!bundle || !bundle->is_string() || *bundle != setup.starters.bundle_sha256)
        return fail("Starter Tolvenar non reconnu par le sandbox.");
    SandboxBatchSpec spec;
    // Absent seeds are passed on as a null pointer, which leaves the verdict and its wording to
    // the collector; the stacks below are handled the same way.
    spec.public_seeds = TRY(collect_public_seeds(
        protocol.is_object() && protocol.contains("seeds") ? &protocol["seeds"] : nullptr));
    spec.stack_keys = TRY(collect_workspace_stacks(
        experiment.contains("candidate_stacks") ? &experiment["candidate_stacks"] : nullptr));
    spec.experiment_id = std::string(*experiment_id);
    spec.experiment_digest = digest->get<std::string>();
    spec.protocol_digest = std::string(*protocol_digest);
    const auto version = tolvenar_text_member(protocol, "benchmark_version");
    spec.benchmark_version = version ? std::string(*version) : "1.0.0-exploratory";
    spec.public_task = public_task();
    // Despite its name, this holds a copy of the protocol, and is an empty object only when the
    // protocol is not an object. The calls to value() below need that, because they throw on any
    // other JSON type; with an object, a missing list simply becomes an empty array.
    const json empty = protocol.is_object() ? protocol : json::object();
    spec.visible_checks = empty.value("visible_checks", json::array());
    spec.viewports = empty.value("viewports", json::array());
    spec.budgets = json_copy_or_null(empty, "/budgets");
    spec.permissions = json_copy_or_null(empty, "/permissions");
    return spec;
}

// No receipt gives exists false and a null receipt, so both members are present in either case.
// The four flags after them are constants and are not worked out from the receipt.
std::string status_text(const std::optional<json>& receipt) {
    return declared_json_text(
        ordered_json{{"schema", "kelvanor.tolvenar_worker_sandbox_status.v1"},
                     {"contract_version", kSandboxContractVersion},
                     {"exists", receipt.has_value()},
                     {"receipt", receipt ? ordered_json(*receipt) : ordered_json(nullptr)},
                     {"paths_returned", false},
                     {"hidden_suite_contents_returned", false},
                     {"worker_started", false},
                     {"command_executed", false}});
}

// The two messages keep a file that cannot be read apart from one that was read but does not
// parse. The read is bounded by kSandboxDocumentBytes.
Result<json> parse_document(const fs::path& path, const char* unreadable, const char* invalid) {
    const std::string text = TRY_SAYING(unreadable, read_regular_file(path, kSandboxDocumentBytes));
    return TRY_SAYING(invalid, parse_json_strict(text));
}

} // namespace

Result<PrepareTolvenarWorkerSandboxRequest>
PrepareTolvenarWorkerSandboxRequest::from_value(const json& value) {
    // The field count 3 goes with the indexes 0 to 2 used below, so adding a field means changing
    // both.
    const auto r = TRY(RecordReader::open(value, "PrepareTolvenarWorkerSandboxRequest", 3));
    PrepareTolvenarWorkerSandboxRequest request;
    request.schema = TRY(r.required<std::string>(0, "schema"));
    request.tolvenar_result = TRY(r.required<json>(1, "tolvenar_result"));
    // An absent value stays empty rather than becoming false; prepare treats both as no consent.
    request.replace_existing = TRY(r.optional<bool>(2, "replace_existing"));
    return request;
}

// Only builds the path; whether the folder exists is for the callers to find out.
fs::path worker_sandboxes_root(const fs::path& app_data) {
    return app_data / "tolvenar-worker-sandboxes-v1";
}

Result<json> with_sandbox_lock(WorkerSandboxLock& lock, const std::function<Result<json>()>& work) {
    // A broken lock carries no text of its own, so TRY cannot pass it up:
    // it is worded here.
    auto outcome = lock.with_lock([&](std::monostate&) { return work(); });
    if (!outcome)
        return fail("Verrou des workspaces Tolvenar indisponible.");
    // There are two layers of result here: the outer one told whether the lock could be taken, and
    // the inner one is what the work itself returned, including its own failure.
    return std::move(*outcome);
}

Result<void> replace_file_with_backup(const fs::path& target, const fs::path& backup,
                                      const json& value, std::uint64_t now) {
    if (!target.has_parent_path())
        return fail("Dossier du manifeste sandbox absent.");
    const fs::path parent = target.parent_path();
    TRY(check_trusted_directory(parent));
    // The temporary sits beside the target so that the final rename stays within one file system.
    // With now at 5 it is called .active-5.tmp.
    const fs::path temporary = parent / (".active-" + std::to_string(now) + ".tmp");
    // Writing comes before any rename, so a failed write leaves the current target and its backup
    // as they were.
    TRY(write_json_file(temporary, value));
    if (name_in_use(target)) {
        if (name_in_use(backup)) {
            TRY_SAYING("Ancien backup sandbox non supprimable: ", remove_file(backup));
        }
        // From here until the next rename there is no target, only the backup. If the process
        // stops in between, read_active_sandbox_batch finds the backup alone and puts it back.
        TRY_SAYING("Rotation du manifeste sandbox impossible: ", rename_over(target, backup));
    }
    // Written out rather than with TRY_SAYING: the old manifest is put
    // back and the temporary dropped before the failure is told.
    if (const auto activated = rename_over(temporary, target); !activated) {
        if (name_in_use(backup))
            (void)rename_over(backup, target);
        (void)remove_file(temporary);
        return fail("Activation du manifeste sandbox impossible: " +
                    error_reason(activated.error()));
    }
    (void)sync_folder(parent);
    return {};
}

// Returns the whole manifest, not just the receipt, and an empty optional when neither file
// exists. Since it may remove or rename files, the caller must hold the sandbox lock and have
// checked the root beforehand.
Result<std::optional<json>> read_active_sandbox_batch(const fs::path& root,
                                                      const StarterSet& starters) {
    const fs::path active = root / "active.json";
    const fs::path backup = root / "active.json.bak";
    const auto from_backup = [&]() -> Result<json> {
        return parse_document(backup, "Backup sandbox illisible: ", "Backup sandbox invalide: ");
    };
    if (!name_in_use(active)) {
        if (!name_in_use(backup))
            return std::optional<json>();
        const json manifest = TRY(from_backup());
        // Verification comes before the rename, so a backup that does not hold up stays under its
        // own name and the call fails.
        TRY(load_verified_sandbox_manifest(root, manifest, starters));
        TRY_SAYING("Restauration du sandbox impossible: ", rename_over(backup, active));
        return std::optional<json>(manifest);
    }
    // A read failure ends the call here. The backup is consulted only when the text was read but
    // does not parse or does not verify.
    const std::string text = TRY_SAYING("Manifeste sandbox illisible: ",
                                        read_regular_file(active, kSandboxDocumentBytes));
    // The active manifest's own failure is kept rather than passed up: the
    // backup may still stand in for it, and the text says both.
    std::string primary;
    if (const auto parsed = parse_json_strict(text); !parsed) {
        primary = "Manifeste sandbox invalide: " + parsed.error();
    } else if (const auto verified = load_verified_sandbox_manifest(root, *parsed, starters);
               !verified) {
        primary = verified.error();
    } else {
        return std::optional<json>(*parsed);
    }
    if (!name_in_use(backup))
        return fail(primary);
    const json manifest = TRY(from_backup());
    // When both copies are bad, the message carries the active file's failure first and then,
    // after the semicolon, the backup's.
    TRY_SAYING("Sandbox et backup invalides: " + primary + "; ",
               load_verified_sandbox_manifest(root, manifest, starters));
    // The corrupt file goes only once the backup has been verified. A stop between this removal
    // and the rename leaves the backup alone, which the next call handles as a missing active
    // file.
    TRY_SAYING("Manifeste sandbox corrompu non supprimable: ", remove_file(active));
    TRY_SAYING("Restauration du backup sandbox impossible: ", rename_over(backup, active));
    return std::optional<json>(manifest);
}

Result<std::string>
prepare_tolvenar_worker_sandbox(const PrepareTolvenarWorkerSandboxRequest& request,
                                WorkerSandboxLock& lock, const WorkerSandboxSetup& setup) {
    const SandboxBatchSpec spec = TRY(batch_spec_of(request, setup));
    // The clock is asked twice, once for the batch and once for the temporary file's name, so the
    // two values may differ.
    const auto now = [&] { return setup.now_ms ? setup.now_ms() : now_ms(); };
    const json answer = TRY(with_sandbox_lock(lock, [&]() -> Result<json> {
        const fs::path root = worker_sandboxes_root(setup.app_data);
        TRY(check_trusted_directory(root));
        // An active batch that fails verification also fails the preparation, even when
        // replacement was agreed to. Clearing is then the way forward, since it does not read the
        // manifest.
        const auto active = TRY(read_active_sandbox_batch(root, setup.starters));
        std::optional<std::string> old_batch;
        if (active) {
            // Only an explicit true passes: comparing an empty optional with true also counts as
            // different.
            if (request.replace_existing != true)
                return fail("Un batch sandbox existe deja. Confirmez son remplacement.");
            if (const json* id = find_json_pointer(*active, "/receipt/batch_id");
                id && id->is_string())
                old_batch = id->get<std::string>();
        }
        // Fresh random bytes make two batches of the same experiment differ in their ids, so the
        // new folder does not collide with the one it replaces.
        std::array<std::uint8_t, 16> nonce{};
        fill_random(nonce);
        const json manifest = TRY(create_sandbox_batch(root, spec, nonce, now(), setup.starters));
        // The batch is verified from the root before active.json names it, and the receipt handed
        // back is the one that verification returned.
        const json receipt = TRY(load_verified_sandbox_manifest(root, manifest, setup.starters));
        const std::string new_batch = receipt["batch_id"].get<std::string>();
        // The new batch is only kept once the manifest names it.
        ScopeGuard unnamed_batch([&] { (void)remove_tree(root / new_batch); });
        TRY(replace_file_with_backup(root / "active.json", root / "active.json.bak", manifest,
                                     now()));
        // The guard is released as soon as the swap succeeds, because active.json now depends on
        // the new folder. What follows is cleanup whose failures are ignored, as the new batch is
        // already in force.
        unnamed_batch.dismiss();
        // The old id was read from a file and is about to become a path to delete, so its form is
        // checked first: an empty id, for instance, would name the root itself.
        if (old_batch && *old_batch != new_batch && is_sandbox_batch_id(*old_batch))
            (void)remove_tree(root / *old_batch);
        (void)remove_file(root / "active.json.bak");
        return json{{"replaced", active.has_value()}, {"receipt", receipt}};
    }));
    return declared_json_text(
        ordered_json{{"schema", "kelvanor.tolvenar_worker_sandbox_prepare_result.v1"},
                     {"contract_version", kSandboxContractVersion},
                     {"prepared", true},
                     {"replaced", answer["replaced"]},
                     {"worker_started", false},
                     {"command_executed", false},
                     {"paths_returned", false},
                     {"receipt", ordered_json(answer["receipt"])}});
}

Result<std::string> get_tolvenar_worker_sandbox_status(WorkerSandboxLock& lock,
                                                       const WorkerSandboxSetup& setup) {
    const json receipt = TRY(with_sandbox_lock(lock, [&]() -> Result<json> {
        const fs::path root = worker_sandboxes_root(setup.app_data);
        // An absent root is an ordinary answer, no batch, and leaves before the directory check.
        if (!name_in_use(root))
            return json(nullptr);
        TRY(check_trusted_directory(root));
        const auto active = TRY(read_active_sandbox_batch(root, setup.starters));
        if (!active)
            return json(nullptr);
        // The reader returns the manifest, so verification is run once more to obtain the receipt.
        // A JSON null stands for no batch and becomes exists false below.
        return load_verified_sandbox_manifest(root, *active, setup.starters);
    }));
    return status_text(receipt.is_null() ? std::nullopt : std::optional<json>(receipt));
}

Result<std::string> clear_tolvenar_worker_sandbox(WorkerSandboxLock& lock,
                                                  const WorkerSandboxSetup& setup) {
    TRY(with_sandbox_lock(lock, [&]() -> Result<json> {
        const fs::path root = worker_sandboxes_root(setup.app_data);
        const auto kind = TRY_SAYING("Dossier sandbox illisible: ", tree_entry_kind(root));
        // Nothing at that path means there is nothing to clear, so clearing twice succeeds both
        // times.
        if (!kind)
            return json(nullptr);
        // The kind is that of the entry itself, so a link in place of the root is refused instead
        // of having its target emptied.
        if (*kind != TreeEntryKind::folder)
            return fail("Le dossier sandbox refuse la suppression de securite.");
        TRY_SAYING("Suppression du sandbox impossible: ", remove_tree(root));
        return json(nullptr);
    }));
    return status_text(std::nullopt);
}

} // namespace kelvanor
