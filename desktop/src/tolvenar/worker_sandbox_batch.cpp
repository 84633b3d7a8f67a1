/*
 * Checks the parts of an experiment that a batch depends on, then builds the batch on disk. The
 * two collect functions turn JSON into bounded lists of seeds and stacks for the spec.
 * create_sandbox_batch first compares the starters with their digests, derives the batch name, and
 * fills one workspace per stack and seed under a temporary folder. Digests flow upward: each
 * contract and workspace digest goes into the run list, the run list into the receipt's batch
 * digest, and the sealed receipt into the sealed manifest. The final rename publishes the folder,
 * so it must stay the last step.
 */
#include "tolvenar/worker_sandbox_batch.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/visible_gameplay_contract.hpp"
#include "tolvenar/worker_sandbox_verify.hpp"

#include <algorithm>
#include <set>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& error) {
    return error.message();
}

// Builds an object in which each given key is present and false, so a reader finds an explicit
// answer instead of a missing member.
json all_false(std::initializer_list<const char*> keys) {
    json object = json::object();
    for (const char* key : keys)
        object[key] = false;
    return object;
}

// Returns the contract without its integrity block. The caller seals it once all members are set,
// since a later change would no longer match the digest.
json run_contract(const SandboxBatchSpec& spec, const std::string& sandbox_id,
                  const std::string& stack, std::uint64_t seed, std::string_view bundle) {
    return {{"schema", "kelvanor.tolvenar_worker_run_contract.v1"},
            {"contract_version", kSandboxContractVersion},
            {"sandbox_id", sandbox_id},
            {"benchmark",
             {{"id", kSandboxBenchmarkId},
              {"version", spec.benchmark_version},
              {"starter_bundle_sha256", bundle}}},
            {"experiment_ref",
             {{"experiment_id", spec.experiment_id},
              {"experiment_digest", spec.experiment_digest},
              {"protocol_digest", spec.protocol_digest}}},
            {"stack_key", stack},
            {"public_seed", seed},
            {"public_task", spec.public_task},
            {"visible_checks", spec.visible_checks},
            {"viewports", spec.viewports},
            {"budgets", spec.budgets},
            {"permissions", spec.permissions},
            {"visible_gameplay_contract", visible_gameplay_contract()},
            {"execution", all_false({"worker_started", "command_executed", "network_called",
                                     "repository_modified"})},
            {"privacy", all_false({"hidden_suite_included", "vault_path_included",
                                   "credentials_included", "source_repository_included"})}};
}

// The flags are constants describing a batch that is prepared but not run; nothing is measured
// here. starter_digest_verified relies on checked_bundle_digest having succeeded earlier in
// create_sandbox_batch. The caller replaces batch_digest and then seals the result.
json receipt_of(const SandboxBatchSpec& spec, const std::string& batch_id, std::size_t runs,
                std::string_view bundle, const std::string& batch_digest,
                std::uint64_t created_at_ms) {
    json security = all_false({"hidden_suite_material_copied", "credentials_copied",
                               "source_repository_mounted", "process_isolation_enforced",
                               "network_isolation_enforced", "hidden_suite_access_blocked"});
    security["fresh_workspace_per_run"] = true;
    security["workspace_outside_source_repository"] = true;
    security["starter_digest_verified"] = true;
    json execution =
        all_false({"worker_started", "command_executed", "network_called", "repository_modified"});
    execution["api_spend_eur"] = 0u;
    return {{"schema", "kelvanor.tolvenar_worker_sandbox_receipt.v1"},
            {"contract_version", kSandboxContractVersion},
            {"batch_id", batch_id},
            {"benchmark_id", kSandboxBenchmarkId},
            {"experiment_id", spec.experiment_id},
            {"experiment_digest", spec.experiment_digest},
            {"protocol_digest", spec.protocol_digest},
            {"candidate_stacks_total", spec.stack_keys.size()},
            {"public_seeds_total", spec.public_seeds.size()},
            {"workspaces_total", runs},
            {"starter_bundle_sha256", bundle},
            {"batch_digest", batch_digest},
            {"created_at_ms", created_at_ms},
            {"paths_returned", false},
            {"security", std::move(security)},
            {"execution", std::move(execution)},
            {"readiness",
             {{"workspace_batch_prepared", true},
              {"worker_execution_ready", false},
              {"scientific_eligible", false},
              {"blockers",
               {"worker_process_not_started", "process_isolation_not_enforced",
                "network_isolation_not_enforced", "hidden_suite_not_worker_inaccessible",
                "isolated_evaluator_not_implemented"}}}}};
}

// The embedded starters must still match their digests: a batch is never
// made from starter files that changed since they were pinned.
Result<std::string> checked_bundle_digest(const StarterSet& starters) {
    std::vector<std::string> lines;
    for (const auto& starter : starters.files) {
        // Hashing the normalised text makes the digest the same whether the starter was stored
        // with LF or CR LF line ends.
        const std::string digest = sha256_hex(normalize_line_endings(starter.content));
        if (digest != starter.sha256)
            return fail("Starter Tolvenar embarque altere: " + std::string(starter.name) + ".");
        lines.push_back("starter/" + std::string(starter.name) + ":" + digest);
    }
    // Sorting makes the bundle digest independent of the order of the starter array. Each line has
    // the form "starter/game.js:" followed by the file's digest, and ends with a line feed in the
    // hashed text.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    const std::string bundle = sha256_hex(text);
    if (bundle != starters.bundle_sha256)
        return fail("Empreinte du bundle Tolvenar embarque incoherente.");
    return bundle;
}

// Takes the list by value because sorting brings equal values together; the caller's list keeps
// its order, which later decides the order of the runs.
template <class T> bool all_distinct(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return std::adjacent_find(values.begin(), values.end()) == values.end();
}

} // namespace

// A null pointer stands for a missing member and gets the same error as a value that is not an
// array. The order of the seeds is kept, and a repeat such as 7, 7 is refused rather than merged.
Result<std::vector<std::uint64_t>> collect_public_seeds(const json* seeds) {
    if (!seeds || !seeds->is_array())
        return fail("Seeds publics Tolvenar absents.");
    auto list = TRY(read_public_seeds(*seeds));
    if (list.empty() || list.size() > 3 || !all_distinct(list))
        return fail("Seeds publics Tolvenar non bornes.");
    return list;
}

// One unready or unknown stack refuses the whole selection; entries are not skipped. The resulting
// keys keep the order of the input array.
Result<std::vector<std::string>> collect_workspace_stacks(const json* stacks) {
    if (!stacks || !stacks->is_array())
        return fail("Stacks Tolvenar absentes.");
    std::vector<std::string> keys;
    for (const auto& entry : *stacks) {
        // Comparing with JSON booleans demands the exact type: the number 1 or the text "true"
        // does not count as available, and a missing execution_started is not taken as false.
        const bool ready =
            entry.is_object() && entry.contains("available") && entry["available"] == json(true) &&
            entry.contains("execution_started") && entry["execution_started"] == json(false);
        if (!ready)
            return fail("Une stack Tolvenar n'est pas prete pour un workspace.");
        const auto key = tolvenar_stack_key(tolvenar_text_member(entry, "key"));
        if (!key)
            return fail("Cle de stack Tolvenar invalide.");
        keys.push_back(*key);
    }
    // Counts and duplicates are judged on the keys returned by tolvenar_stack_key, once the whole
    // array has been read.
    if (keys.size() < 2 || keys.size() > 4 || !all_distinct(keys))
        return fail("Selection de stacks Tolvenar invalide.");
    return keys;
}

// Accepts an existing folder as it is, without looking at its contents, and otherwise creates it
// along with its parents. Callers that need a new folder must rule out an existing name
// themselves.
Result<void> check_trusted_directory(const fs::path& folder) {
    const auto kind = tree_entry_kind(folder);
    if (!kind)
        return fail("Dossier sandbox illisible: " + reason(kind.error()));
    // Two levels of answer: the outer one fails when the entry cannot be examined, while an empty
    // inner one means that nothing has this name yet.
    if (kind->has_value()) {
        if (**kind != TreeEntryKind::folder)
            return fail("Le dossier sandbox est un lien ou un fichier non autorise.");
        return {};
    }
    if (folder.has_parent_path()) {
        TRY_SAYING("Creation du dossier sandbox impossible: ",
                   ensure_private_dir(folder.parent_path()));
    }
    const auto made = create_private_folder(folder);
    if (!made) {
        // These codes mean that the path met a link or something other than a folder, so they get
        // their own message instead of the general creation failure.
        if (made.error() == std::errc::too_many_symbolic_link_levels ||
            made.error() == std::errc::not_a_directory)
            return fail("Le dossier sandbox cree n'est pas fiable.");
        return fail("Creation du dossier sandbox impossible: " + reason(made.error()));
    }
    return {};
}

Result<void> write_new_sandbox_file(const fs::path& path, std::string_view bytes) {
    auto file = open_regular_file(path, FileAccess::create_secret);
    if (!file)
        return fail("Creation exclusive du fichier sandbox impossible: " + reason(file.error()));
    TRY_SAYING("Ecriture du sandbox impossible: ", write_all(*file, bytes));
    // The bytes are synchronised before the file is closed, so a write problem surfaces here, well
    // before the batch is renamed to its final name.
    TRY_SAYING("Synchronisation du sandbox impossible: ", sync_file(*file));
    // Closing can also report a failed write, so its result is checked like the others.
    TRY_SAYING("Ecriture du sandbox impossible: ", file->close());
    return {};
}

Result<void> write_json_file(const fs::path& path, const json& value) {
    // The text is produced before the file is opened, so a value that cannot be serialised leaves
    // no file behind.
    return write_new_sandbox_file(path, TRY(sandbox_json_text(value)));
}

Result<json> create_sandbox_batch(const fs::path& root, const SandboxBatchSpec& spec,
                                  const std::array<std::uint8_t, 16>& nonce,
                                  std::uint64_t created_at_ms, const StarterSet& starters) {
    // Runs before any folder is created, so altered starters leave nothing on disk.
    const std::string bundle = TRY(checked_bundle_digest(starters));
    // The batch name depends on the two digests and the nonce alone. Preparing the same experiment
    // again therefore gives another name as long as the nonce differs.
    const json batch_seed = {
        {"experiment_digest", spec.experiment_digest},
        {"protocol_digest", spec.protocol_digest},
        {"nonce_sha256",
         sha256_hex(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()))}};
    const std::string batch_id = "tvsb-" + canonical_document_digest(batch_seed).substr(0, 24);
    const fs::path temporary = root / (".tmp-" + batch_id);
    const fs::path final_path = root / batch_id;
    // Both names must be free because check_trusted_directory would accept an existing folder. An
    // early return after this point leaves the temporary name in use, so a retry with the same
    // digests needs another nonce.
    if (name_in_use(temporary) || name_in_use(final_path))
        return fail("Collision de batch sandbox Tolvenar.");
    TRY(check_trusted_directory(temporary));
    TRY(check_trusted_directory(temporary / "workspaces"));

    json runs = json::array();
    const std::size_t seeds = spec.public_seeds.size();
    for (std::size_t i = 0; i < spec.stack_keys.size(); ++i) {
        for (std::size_t j = 0; j < seeds; ++j) {
            const std::string& stack = spec.stack_keys[i];
            const std::uint64_t seed = spec.public_seeds[j];
            // The ordinal numbers the runs with the seeds varying fastest. With 2 stacks and 3
            // seeds, i = 1 and j = 2 give 1 * 3 + 2 = 5, the last of 0 to 5.
            const json workspace_seed = {{"batch_id", batch_id},
                                         {"stack_key", stack},
                                         {"public_seed", seed},
                                         {"ordinal", i * seeds + j}};
            const std::string sandbox_id =
                "tvs-" + canonical_document_digest(workspace_seed).substr(0, 24);
            const fs::path workspace = temporary / "workspaces" / sandbox_id;
            TRY(check_trusted_directory(workspace));
            for (const auto& starter : starters.files)
                TRY(write_new_sandbox_file(workspace / starter.name,
                                           normalize_line_endings(starter.content)));
            json contract = run_contract(spec, sandbox_id, stack, seed, bundle);
            // Sealing comes before writing, so the file carries the digest that is copied into the
            // run entry below.
            TRY(seal_sandbox_document(contract));
            TRY(write_json_file(workspace / kRunContractName, contract));
            // Outside the braces: an early return from inside a braced list
            // would leave the elements built so far undestroyed.
            const std::string workspace_sha256 = TRY(workspace_digest(workspace));
            // The run entry holds a path relative to the batch folder, so it stays valid after the
            // rename.
            runs.push_back({{"sandbox_id", sandbox_id},
                            {"workspace_relative", "workspaces/" + sandbox_id},
                            {"stack_key", stack},
                            {"public_seed", seed},
                            {"starter_bundle_sha256", bundle},
                            {"run_contract_digest", contract["integrity"]["digest"]},
                            {"workspace_digest", workspace_sha256}});
        }
    }
    // The batch digest is computed from the receipt and the runs, so the receipt has to exist
    // first. Only then is the digest set, and the seal follows because it covers that member too.
    json receipt = receipt_of(spec, batch_id, runs.size(), bundle, "", created_at_ms);
    receipt["batch_digest"] = canonical_document_digest(batch_digest_input(receipt, runs));
    TRY(seal_sandbox_document(receipt));
    // The receipt is validated while it is still a separate value; the manifest below takes it and
    // the runs by move, so neither may be used afterwards.
    TRY(validate_sandbox_receipt(receipt, starters));
    json manifest = {
        {"schema", "kelvanor.tolvenar_worker_sandbox_manifest.v1"},
        {"contract_version", kSandboxContractVersion},
        {"receipt", std::move(receipt)},
        {"runs", std::move(runs)},
        {"privacy", all_false({"hidden_suite_stored", "hidden_seed_stored", "credential_stored",
                               "source_repository_path_stored"})}};
    TRY(seal_sandbox_document(manifest));
    TRY(write_json_file(temporary / "manifest.json", manifest));
    // Readers looking for the final name find either nothing or a complete batch. The rename also
    // refuses a name that was taken after the earlier check.
    TRY_SAYING("Activation du batch sandbox impossible: ",
               rename_no_replace(temporary, final_path));
    return manifest;
}

} // namespace kelvanor
