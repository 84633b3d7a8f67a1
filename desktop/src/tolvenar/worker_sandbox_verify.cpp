/*
 * Checks a prepared batch against its manifest, from the document alone down to the bytes on disk.
 * load_verified_sandbox_manifest first settles the manifest and its receipt, and only then builds
 * the batch path from the receipt's id and hands each run to verify_run. That function ties one
 * run entry to its folder, its starter files, its contract and its digests. Two sets passed from
 * run to run catch duplicates across the batch. The batch digest comes last, over the receipt's
 * ids and the runs just checked, and the first failed check ends the work with its message.
 */
#include "tolvenar/worker_sandbox_verify.hpp"

#include "core/canonical_json.hpp"
#include "core/json_flags.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/visible_gameplay_contract.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

// The exact content of a workspace: workspace_digest refuses a folder with one name more or less.
// The order here has no effect on the digest, since the lines are sorted before they are hashed.
constexpr std::array<std::string_view, 4> kWorkspaceFiles = {"game.js", "index.html", "styles.css",
                                                             kRunContractName};

// A count read as a non-negative integer; absent or of another kind, 0.
std::uint64_t count_member(const json& document, const char* key) {
    // A document that is not an object takes the end iterator on both sides of the test below, so
    // it also counts as 0.
    const auto it = document.is_object() ? document.find(key) : document.end();
    if (it == document.end())
        return 0;
    // A count follows the same number rules as a public seed. The fallback of 0 cannot pass for a
    // real count, because validate_sandbox_receipt wants at least 2 stacks and 1 seed.
    return next_public_seed(*it).value_or(0);
}

std::string reason(const std::error_code& error) {
    return error.message();
}

// False has two meanings, told apart by `error`: set when the entry is missing or its kind cannot
// be read, left untouched when something other than a folder is there. Callers must therefore pass
// in a cleared error code.
bool is_plain_folder(const fs::path& path, std::error_code& error) {
    const auto kind = tree_entry_kind(path);
    if (!kind) {
        error = kind.error();
        return false;
    }
    if (!kind->has_value()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return false;
    }
    return **kind == TreeEntryKind::folder;
}

// Checks one run entry and returns its id. `ids` and `pairs` must be the same sets for the whole
// batch, as they are the memory of the runs seen so far; the entry is recorded in them before its
// folder is looked at.
Result<std::string> verify_run(const json& run, const fs::path& batch, const StarterSet& starters,
                               std::set<std::string>& ids,
                               std::set<std::pair<std::string, std::uint64_t>>& pairs) {
    const auto id = is_sandbox_run_id(tolvenar_text_member(run, "sandbox_id"));
    if (!id)
        return fail("Identifiant de run sandbox invalide.");
    const auto stack = tolvenar_stack_key(tolvenar_text_member(run, "stack_key"));
    if (!stack)
        return fail("Stack de run sandbox invalide.");
    const auto seed_member = run.find("public_seed");
    // The empty message is a placeholder that goes nowhere: only success or failure is tested
    // below, so a missing seed and a malformed one give the same refusal.
    const auto seed =
        seed_member == run.end() ? Result<std::uint64_t>(fail("")) : next_public_seed(*seed_member);
    if (!seed)
        return fail("Seed public de run sandbox invalide.");
    // insert() reports false for a value already held. One stack may come back with another seed,
    // so (A, 1) and (A, 2) both pass, but a second (A, 1) is refused even under a new id.
    if (!ids.insert(*id).second || !pairs.insert({*stack, *seed}).second)
        return fail("Run sandbox duplique.");
    const auto relative_text = tolvenar_text_member(run, "workspace_relative");
    if (!relative_text)
        return fail("Workspace relatif absent.");
    // The text has to be checked before the join: std::filesystem drops the left side when the
    // right side is an absolute path, which would leave the batch folder.
    const fs::path workspace = batch / TRY(check_relative_workspace_path(*relative_text));
    std::error_code error;
    if (!is_plain_folder(workspace, error)) {
        if (error)
            return fail("Workspace sandbox absent: " + reason(error));
        return fail("Workspace sandbox non fiable.");
    }
    // Compares with the starter set itself, not with what the manifest says. A manifest whose
    // digests were recomputed to fit an edited starter file still fails here.
    for (const auto& starter : starters.files) {
        const auto bytes = read_regular_file(workspace / starter.name, kWorkspaceFileBytes);
        if (!bytes)
            return fail("Starter du workspace illisible: " + reason(bytes.error()));
        if (sha256_hex(*bytes) != starter.sha256)
            return fail("Starter du workspace modifie: " + std::string(starter.name) + ".");
    }
    const auto contract_text =
        read_regular_file(workspace / kRunContractName, kSandboxDocumentBytes);
    if (!contract_text)
        return fail("Contrat du run sandbox illisible: " + reason(contract_text.error()));
    const auto contract = parse_json_strict(*contract_text);
    if (!contract)
        return fail("Contrat du run sandbox invalide: " + contract.error());
    // contains() has to come first, because operator[] on a const json object has undefined
    // behaviour when the key is missing.
    const auto contract_seed = contract->is_object() && contract->contains("public_seed")
                                   ? next_public_seed((*contract)["public_seed"])
                                   : Result<std::uint64_t>(fail(""));
    // The contract must repeat the id, stack and seed already validated from the run entry, so a
    // contract belonging to another run is refused. The test of contract_seed stands before its
    // dereference for the same reason of order.
    if (!json_string_is(find_json_member(*contract, "schema"),
                        "kelvanor.tolvenar_worker_run_contract.v1") ||
        !json_string_is(find_json_member(*contract, "sandbox_id"), *id) ||
        !json_string_is(find_json_member(*contract, "stack_key"), *stack) || !contract_seed ||
        *contract_seed != *seed ||
        !json_bool_is(find_json_pointer(*contract, "/privacy/hidden_suite_included"), false) ||
        !json_bool_is(find_json_pointer(*contract, "/privacy/credentials_included"), false) ||
        !json_bool_is(find_json_pointer(*contract, "/execution/worker_started"), false))
        return fail("Contrat du run sandbox trompeur.");
    // The worker builds the game from this member alone: a workspace whose
    // contract tells it other names than the judge's is no fair run.
    const json* told = find_json_member(*contract, "visible_gameplay_contract");
    if (!told || *told != visible_gameplay_contract())
        return fail("Contrat de gameplay visible du run sandbox altere.");
    // The contract is first checked against its own digest, then that digest against the run
    // entry. The second step is what ties the file on disk to the manifest.
    const std::string contract_digest =
        TRY(check_sandbox_document_integrity(*contract, "du contrat run sandbox"));
    if (!json_string_is(find_json_member(run, "run_contract_digest"), contract_digest))
        return fail("Empreinte du workspace sandbox incoherente.");
    // Covers what the checks above cannot see: an extra entry in the folder, and the raw bytes of
    // the contract file rather than its parsed value.
    const std::string digest = TRY(workspace_digest(workspace));
    if (!json_string_is(find_json_member(run, "workspace_digest"), digest))
        return fail("Empreinte du workspace sandbox incoherente.");
    return *id;
}

// What a prepared batch's receipt promises: fresh workspaces from verified
// starters, and no worker, isolation or readiness it does not have.
constexpr JsonFlagRule kReceiptFlags[] = {
    {"/paths_returned", false},
    {"/security/fresh_workspace_per_run", true},
    {"/security/workspace_outside_source_repository", true},
    {"/security/starter_digest_verified", true},
    {"/security/hidden_suite_material_copied", false},
    {"/security/process_isolation_enforced", false},
    {"/security/network_isolation_enforced", false},
    {"/security/hidden_suite_access_blocked", false},
    {"/execution/worker_started", false},
    {"/execution/command_executed", false},
    {"/readiness/workspace_batch_prepared", true},
    {"/readiness/worker_execution_ready", false},
    {"/readiness/scientific_eligible", false},
};

} // namespace

// Hashes a sorted list of names and file digests, after making sure that the folder holds the
// expected names and nothing else. A listing or a read that fails is returned as a failure, so no
// digest is given for a partial workspace.
Result<std::string> workspace_digest(const fs::path& workspace) {
    auto names = TRY(list_workspace_entries(workspace));
    // Both lists are sorted so that the comparison depends on the names and not on the order in
    // which the folder is listed.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(kWorkspaceFiles.begin(), kWorkspaceFiles.end());
    std::sort(expected.begin(), expected.end());
    if (names != expected)
        return fail("Contenu du workspace Tolvenar inattendu.");
    std::vector<std::string> lines;
    for (const auto name : kWorkspaceFiles) {
        const auto bytes = read_regular_file(workspace / name, kWorkspaceFileBytes);
        if (!bytes)
            return fail("Fichier du workspace illisible: " + reason(bytes.error()));
        // The line feed belongs to the line before sorting, so the text is "game.js:<hex>\n", then
        // "index.html:<hex>\n" and so on. Changing this format would break the match with the
        // workspace_digest recorded in the manifests.
        lines.push_back(std::string(name) + ":" + sha256_hex(*bytes) + "\n");
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line;
    return sha256_hex(text);
}

// Judges the receipt from its own content and the starter set, without reading the disk. Its fixed
// values and flags come first, then the counts, the declared blockers and its integrity digest.
Result<void> validate_sandbox_receipt(const json& receipt, const StarterSet& starters) {
    const bool members_hold =
        json_string_is(find_json_member(receipt, "schema"),
                       "kelvanor.tolvenar_worker_sandbox_receipt.v1") &&
        json_string_is(find_json_member(receipt, "benchmark_id"), kSandboxBenchmarkId) &&
        is_sandbox_batch_id(tolvenar_text_member(receipt, "batch_id")) &&
        is_tolvenar_experiment_id(tolvenar_text_member(receipt, "experiment_id")) &&
        json_is_sha256_hex(find_json_member(receipt, "experiment_digest")) &&
        json_is_sha256_hex(find_json_member(receipt, "protocol_digest")) &&
        json_string_is(find_json_member(receipt, "starter_bundle_sha256"),
                       starters.bundle_sha256) &&
        json_flags_hold(read_json_flags(receipt, kReceiptFlags));
    if (!members_hold)
        return fail("Recu de sandbox Tolvenar trompeur ou invalide.");
    const auto stacks = count_member(receipt, "candidate_stacks_total");
    const auto seeds = count_member(receipt, "public_seeds_total");
    const auto workspaces = count_member(receipt, "workspaces_total");
    // The ranges are tested before the product is computed, so it cannot overflow and is at most 4
    // * 3 = 12. With 3 stacks and 2 seeds the receipt must state 6 workspaces; a missing count
    // reads as 0 and is refused.
    if (stacks < 2 || stacks > 4 || seeds < 1 || seeds > 3 || workspaces != stacks * seeds ||
        workspaces > 12)
        return fail("Compteurs du sandbox Tolvenar incoherents.");
    const json* blockers = find_json_pointer(receipt, "/readiness/blockers");
    // Once false, this stays false, and the short circuit in the loop then keeps a null `blockers`
    // from being dereferenced.
    bool complete = blockers && blockers->is_array();
    // Each of these codes must be listed. Their order is free and further codes are accepted.
    for (const char* code :
         {"worker_process_not_started", "process_isolation_not_enforced",
          "network_isolation_not_enforced", "hidden_suite_not_worker_inaccessible",
          "isolated_evaluator_not_implemented"}) {
        complete = complete &&
                   std::find(blockers->begin(), blockers->end(), json(code)) != blockers->end();
    }
    if (!complete)
        return fail("Limites du sandbox Tolvenar incompletes.");
    TRY(check_sandbox_document_integrity(receipt, "du recu sandbox"));
    return {};
}

// Splits at the first slash. "/workspaces/x" fails because the part before that slash is empty,
// and in "workspaces/a/b" the whole "a/b" has to pass as a run id.
Result<fs::path> check_relative_workspace_path(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || text.substr(0, slash) != "workspaces")
        return fail("Chemin relatif du workspace invalide.");
    const auto id = text.substr(slash + 1);
    if (!is_sandbox_run_id(id))
        return fail("Chemin relatif du workspace invalide.");
    // Rebuilt from the literal and the checked id, so the caller's text is not used as a path.
    return fs::path("workspaces") / std::string(id);
}

json batch_digest_input(const json& receipt, const json& runs) {
    // A missing member becomes null, which keeps the same four keys in the digest input whatever
    // the receipt holds.
    const auto copy = [&](const char* key) {
        const auto it = receipt.find(key);
        return it == receipt.end() ? json(nullptr) : *it;
    };
    // Each inner pair begins with a string, so the json library builds an object here and not an
    // array of arrays.
    return {{"batch_id", copy("batch_id")},
            {"experiment_digest", copy("experiment_digest")},
            {"protocol_digest", copy("protocol_digest")},
            {"runs", runs}};
}

// The order matters: the receipt is validated before its batch id becomes part of a path, and its
// count is compared with the runs before any workspace is read.
Result<json> load_verified_sandbox_manifest(const fs::path& root, const json& manifest,
                                            const StarterSet& starters) {
    if (!json_string_is(find_json_member(manifest, "schema"),
                        "kelvanor.tolvenar_worker_sandbox_manifest.v1") ||
        !json_is_false(manifest, "/privacy/hidden_suite_stored") ||
        !json_is_false(manifest, "/privacy/hidden_seed_stored") ||
        !json_is_false(manifest, "/privacy/credential_stored") ||
        !json_is_false(manifest, "/privacy/source_repository_path_stored"))
        return fail("Manifeste sandbox Tolvenar invalide.");
    TRY(check_sandbox_document_integrity(manifest, "du manifeste sandbox"));
    if (!manifest.contains("receipt"))
        return fail("Recu sandbox absent.");
    // A reference into the manifest, taken only after the contains() test above because operator[]
    // on a const object needs the key to exist.
    const json& receipt = manifest["receipt"];
    TRY(validate_sandbox_receipt(receipt, starters));
    // The receipt's check already holds the batch id to its "tvsb-" form, so
    // the folder stays a plain name inside the root.
    const auto batch_id = tolvenar_text_member(receipt, "batch_id");
    if (!batch_id)
        return fail("Identifiant du batch sandbox absent.");
    const fs::path batch = root / std::string(*batch_id);
    std::error_code error;
    if (!is_plain_folder(batch, error)) {
        if (error)
            return fail("Batch sandbox absent: " + reason(error));
        return fail("Dossier du batch sandbox non fiable.");
    }
    const auto runs = manifest.find("runs");
    if (runs == manifest.end() || !runs->is_array())
        return fail("Runs du sandbox absents.");
    // The receipt's count is already known to lie between 2 and 12, so this equality also bounds
    // how many workspaces are read and refuses an empty list.
    if (count_member(receipt, "workspaces_total") != runs->size())
        return fail("Nombre de runs sandbox incoherent.");
    // Declared outside the loop so that a run is compared with the ones before it, not only with
    // itself.
    std::set<std::string> ids;
    std::set<std::pair<std::string, std::uint64_t>> pairs;
    for (const auto& run : *runs)
        TRY(verify_run(run, batch, starters, ids, pairs));
    // The digest covers the runs as stored together with the batch id and the experiment and
    // protocol digests. Adding, removing or reordering runs changes it, even where each run is
    // valid alone.
    const auto stored = tolvenar_text_member(receipt, "batch_digest");
    if (!stored || canonical_document_digest(batch_digest_input(receipt, *runs)) != *stored)
        return fail("Empreinte du batch sandbox incoherente.");
    return receipt;
}

} // namespace kelvanor
