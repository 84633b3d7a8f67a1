/*
 * Gives a pilot its own copy of one workspace of the active sandbox batch, together with the batch
 * facts that identify it. The work runs under the sandbox lock: the batch is found and verified, a
 * run is chosen, its files are copied and the copy's digest is compared with the recorded one. The
 * locked step answers in JSON, which is unpacked into the typed result after the lock call
 * returns. The first step that fails ends the checkout with an error.
 */
#include "tolvenar/pilot_workspace_checkout.hpp"

#include "core/canonical_json.hpp"
#include "core/scope_guard.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/worker_sandbox_batch.hpp"
#include "tolvenar/worker_sandbox_verify.hpp"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kCopied = {"game.js", "index.html", "styles.css",
                                                     kRunContractName};

// The four files copied one by one, never through a link, then checked as a
// whole; a failed copy takes its folder away again, so no half-made
// workspace is ever run.
Result<void> copy_workspace(const fs::path& source, const fs::path& destination, const json& run) {
    TRY(check_trusted_directory(destination));
    // Set only after the folder check, so a refusal there removes nothing. From here to dismiss,
    // an early return, including one inside TRY, takes the destination away. A failed removal is
    // ignored so that the first error is the one reported.
    ScopeGuard half_made([&] { (void)remove_tree(destination); });
    for (const auto name : kCopied) {
        // The answer has two levels: no outer value means the look-up failed, an empty inner one
        // means the name does not exist. Both end in the same message prefix.
        const auto kind = tree_entry_kind(source / name);
        if (!kind)
            return fail("Fichier pilote source illisible: " + kind.error().message());
        if (!kind->has_value())
            return fail("Fichier pilote source illisible: " +
                        std::make_error_code(std::errc::no_such_file_or_directory).message());
        if (**kind != TreeEntryKind::regular)
            return fail("Le starter pilote contient une entree non fiable.");
        const auto bytes = read_regular_file(source / name, kWorkspaceFileBytes);
        if (!bytes)
            return fail("Lecture du starter pilote impossible: " + bytes.error().message());
        if (const auto written = write_new_sandbox_file(destination / name, *bytes); !written)
            return fail(written.error());
    }
    // Computed from the files as they now stand in the destination, not from the bytes read, so a
    // fault in writing shows up as well as a changed source. A run without a recorded digest is
    // refused like one that differs.
    const std::string digest = TRY(workspace_digest(destination));
    const auto recorded = tolvenar_text_member(run, "workspace_digest");
    if (!recorded || *recorded != digest)
        return fail("La copie du workspace pilote est incoherente.");
    half_made.dismiss();
    return {};
}

} // namespace

Result<PilotWorkspaceCheckout> checkout_pilot_workspace(WorkerSandboxLock& lock,
                                                        const WorkerSandboxSetup& setup,
                                                        const fs::path& destination,
                                                        std::optional<std::string_view> stack_key) {
    const json answer = TRY(with_sandbox_lock(lock, [&]() -> Result<json> {
        // Must come before the copy: copy_workspace removes the destination when it fails, and
        // would take a folder that was already there with it.
        if (name_in_use(destination))
            return fail("Le workspace pilote doit etre neuf.");
        const fs::path root = worker_sandboxes_root(setup.app_data);
        TRY(check_trusted_directory(root));
        const auto manifest = TRY(read_active_sandbox_batch(root, setup.starters));
        // A successful read can still find no active batch, which is a separate case from a read
        // error.
        if (!manifest)
            return fail("Aucun batch Tolvenar verifie n'est disponible.");
        const json receipt = TRY(load_verified_sandbox_manifest(root, *manifest, setup.starters));
        if (stack_key && !is_tolvenar_stack_key(*stack_key))
            return fail("Stack du workspace Tolvenar invalide.");
        // Points into manifest, which outlives its uses here.
        const json* run = nullptr;
        const json& runs = (*manifest)["runs"];
        for (const auto& entry : runs) {
            // Without a requested key the first run matches at once. With one, the first run of
            // that stack wins, and a run that has no stack_key is passed over.
            if (!stack_key || tolvenar_text_member(entry, "stack_key") == stack_key) {
                run = &entry;
                break;
            }
        }
        if (!run)
            return fail("Aucun workspace Tolvenar n'est disponible pour le pilote.");
        // Still needed after the search: when no key was requested, the chosen run's stack has not
        // been checked at all.
        const auto stack = tolvenar_stack_key(tolvenar_text_member(*run, "stack_key"));
        if (!stack)
            return fail("Stack du workspace pilote absente.");
        const auto batch_id = is_sandbox_batch_id(tolvenar_text_member(receipt, "batch_id"));
        if (!batch_id)
            return fail("Identifiant du batch Tolvenar invalide.");
        const auto relative = tolvenar_text_member(*run, "workspace_relative");
        if (!relative)
            return fail("Workspace pilote relatif absent.");
        // The batch id and the relative path both come from stored JSON, so each is checked before
        // it becomes part of a path.
        const fs::path source = root / *batch_id / TRY(check_relative_workspace_path(*relative));
        TRY(copy_workspace(source, destination, *run));
        const auto experiment = tolvenar_text_member(receipt, "experiment_digest");
        if (!experiment || !is_sha256_hex(std::string(*experiment)))
            return fail("Empreinte d'experience pilote absente.");
        const auto protocol = tolvenar_text_member(receipt, "protocol_digest");
        if (!protocol || !is_sha256_hex(std::string(*protocol)))
            return fail("Empreinte de protocole pilote absente.");
        // A missing member is turned into a failed result, so that an absent seed and a refused
        // one share the message below.
        const auto seed = run->contains("public_seed") ? next_public_seed((*run)["public_seed"])
                                                       : Result<std::uint64_t>(fail(""));
        if (!seed)
            return fail("Seed public du pilote absent.");
        return json{{"batch_id", *batch_id},
                    {"experiment_digest", *experiment},
                    {"protocol_digest", *protocol},
                    {"stack_key", *stack},
                    {"public_seed", seed.value()}};
    }));
    // The lambda sets these five members on its only successful return, so they can be read
    // without a presence check.
    return PilotWorkspaceCheckout{answer["batch_id"], answer["experiment_digest"],
                                  answer["protocol_digest"], answer["stack_key"],
                                  answer["public_seed"].get<std::uint64_t>()};
}

} // namespace kelvanor
