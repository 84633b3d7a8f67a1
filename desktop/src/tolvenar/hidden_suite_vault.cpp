/*
 * Keeps one hidden suite in a file under the app data folder, and seals, reports, clears or loads
 * it. Each public operation on the file goes through with_vault, which prepares the folder, takes
 * both locks and hands the path to the work. Reads validate the whole suite before anything is
 * derived from it, and writes validate it before the file is touched. Sealing, status and the
 * receipt lookup give out receipts; only the load for a run returns the seeds themselves. An
 * absent suite is an empty optional, kept apart from a failed read.
 */
#include "tolvenar/hidden_suite_vault.hpp"

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "tolvenar/hidden_suite.hpp"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBrokenLockText = "Verrou Hidden Suite indisponible.";

std::string with_reason(std::string_view text, const std::error_code& code) {
    return std::string(text) + code.message();
}

// The suite file's path, its folder made (0700) first.
Result<fs::path> hidden_suite_path(const fs::path& data_dir) {
    // An empty folder joined with the file name would be a relative path, placing the suite in the
    // working directory, so it is refused as a missing folder.
    if (data_dir.empty())
        return fail(with_reason("Dossier app data indisponible: ",
                                std::make_error_code(std::errc::no_such_file_or_directory)));
    if (auto made = ensure_private_dir(data_dir); !made)
        return fail(with_reason("Dossier Hidden Suite impossible a creer: ", made.error()));
    return data_dir / std::string(kHiddenSuiteFileName);
}

// Runs `work(path)` under the vault's lock and the file's advisory lock.
template <class F>
auto with_vault(HiddenSuiteVault& vault, const fs::path& data_dir, F&& work)
    -> decltype(work(std::declval<const fs::path&>())) {
    // There are two layers of result: the outer one says whether the vault's lock could be used,
    // the inner one is the work's own. The lambda spells out its return type because TRY, fail and
    // work must all produce the same one.
    auto outcome = vault.lock.with_lock(
        [&](std::monostate&) -> decltype(work(std::declval<const fs::path&>())) {
            const fs::path path = TRY(hidden_suite_path(data_dir));
            // Held as a local until the work has returned, so reading, deciding and writing form
            // one step. It is released before the vault's lock.
            auto file_lock = StateFileLock::acquire(path);
            if (!file_lock)
                return fail(with_reason("Verrou Hidden Suite indisponible: ", file_lock.error()));
            return work(path);
        });
    if (!outcome)
        return fail(std::string(kBrokenLockText));
    return std::move(*outcome);
}

// The main file and a backup both pass through here, so a backup has to meet the same rules before
// it can be restored.
Result<json> parse_hidden_suite(std::string_view text) {
    json suite = TRY(parse_json_saying("Hidden Suite locale corrompue: ", text));
    TRY(validate_hidden_suite(suite));
    return suite;
}

// A backup refused by its contents keeps the check's own message, and a failed restore has its own
// text. Everything else falls to the last lines, where an oversized file is told apart from other
// read errors.
std::string read_error_text(const StateReadError& error) {
    const bool too_large = error.code == std::errc::file_too_large;
    switch (error.step) {
    case StateReadStep::main:
        break;
    case StateReadStep::backup:
        if (!error.refusal.empty())
            return error.refusal;
        break;
    case StateReadStep::restore:
        return with_reason("Restauration Hidden Suite impossible: ", error.code);
    }
    return too_large ? "Hidden Suite locale trop volumineuse."
                     : with_reason("Lecture Hidden Suite impossible: ", error.code);
}

// The stored suite, validated; a missing main file is restored from a backup
// that passes the same checks, and a damaged main file is never replaced by it.
Result<std::optional<json>> read_hidden_suite_with_backup(const fs::path& path) {
    const BackupCheck check = [](std::string_view text) -> Result<void> {
        TRY(parse_hidden_suite(text));
        return {};
    };
    auto text = read_state_file_checked(path, kHiddenSuiteMaxBytes, check);
    if (!text)
        return fail(read_error_text(text.error()));
    // No text means nothing is stored, which is a normal answer and not an error.
    if (!*text)
        return std::optional<json>();
    return std::optional<json>(TRY(parse_hidden_suite(**text)));
}

// The replace step leaves the switch and uses the final return, so the function has a result for
// any value of the step.
std::string write_error_text(const StateWriteError& error) {
    switch (error.step) {
    case StateWriteStep::temporary:
        return with_reason("Ecriture temporaire Hidden Suite impossible: ", error.code);
    case StateWriteStep::old_backup:
        return with_reason("Ancien backup Hidden Suite impossible a retirer: ", error.code);
    case StateWriteStep::backup:
        return with_reason("Backup Hidden Suite impossible: ", error.code);
    case StateWriteStep::replace:
        break;
    }
    return with_reason("Validation Hidden Suite impossible: ", error.code);
}

// Validation and the size test both come before the write, so a refused suite leaves the stored
// file alone. The size limit is the same constant that reading uses.
Result<void> write_hidden_suite(const fs::path& path, const json& suite) {
    TRY(validate_hidden_suite(suite));
    // Two-space pretty text, members in byte order, no final line end.
    const std::string text = suite.dump(2);
    if (text.size() > kHiddenSuiteMaxBytes)
        return fail("Hidden Suite trop volumineuse.");
    if (auto written = safe_write_file_steps(path, text, FileSecrecy::secret); !written)
        return fail(write_error_text(written.error()));
    return {};
}

// Takes no lock itself: callers run it inside with_vault.
Result<std::optional<json>> read_receipt(const fs::path& path) {
    auto suite = TRY(read_hidden_suite_with_backup(path));
    if (!suite)
        return std::optional<json>();
    return std::optional<json>(TRY(hidden_suite_receipt(*suite)));
}

// Callers produce three combinations: false/false when a stored suite is kept, true/false for a
// first seal and true/true for a replacement.
json seal_result(bool created, bool replaced, json receipt) {
    return {
        {"schema", kHiddenSuiteSealResultSchema},
        {"contract_version", kTolvenarContractVersion},
        {"created", created},
        {"replaced", replaced},
        {"receipt", std::move(receipt)},
        {"contents_returned", false},
    };
}

} // namespace

// Checks only the shape of the request and stops at the first bad field. Whether the schema,
// benchmark and count are acceptable is decided in seal_hidden_suite, which also supplies defaults
// for the two optional fields.
Result<SealHiddenSuiteRequest> SealHiddenSuiteRequest::from_value(const json& value) {
    auto fields = TRY(FieldReader::open(value, "SealHiddenSuiteRequest"));
    SealHiddenSuiteRequest request;
    request.schema = TRY(fields.required<std::string>("schema"));
    request.benchmark_id = TRY(fields.required<std::string>("benchmark_id"));
    request.hidden_seed_count = TRY(fields.optional<std::uint64_t>("hidden_seed_count"));
    request.replace_existing = TRY(fields.optional<bool>("replace_existing"));
    return request;
}

HiddenSuiteVaultEdges real_hidden_suite_vault_edges() {
    return {[](std::span<std::uint8_t> out) { fill_random(out); }, [] { return now_ms(); }, {}};
}

// "exists" and "receipt" come from the same optional, so they cannot disagree: without a receipt
// the answer is false and null.
json hidden_suite_status(const std::optional<json>& receipt) {
    return {
        {"schema", kHiddenSuiteStatusSchema}, {"contract_version", kTolvenarContractVersion},
        {"exists", receipt.has_value()},      {"receipt", receipt.value_or(json(nullptr))},
        {"contents_returned", false},         {"vault_path_returned", false},
    };
}

Result<json> seal_hidden_suite(HiddenSuiteVault& vault, const fs::path& data_dir,
                               const SealHiddenSuiteRequest& request,
                               const HiddenSuiteVaultEdges& edges) {
    // The request is judged before with_vault, so a refused one creates no folder and takes no
    // lock.
    if (request.schema != kHiddenSuiteSealRequestSchema ||
        request.benchmark_id != kTolvenarBenchmarkId)
        return fail("Contrat de scellement Hidden Suite invalide.");
    const std::uint64_t count = request.hidden_seed_count.value_or(5);
    // The range is tested on its own so that a bad count gets this message and not the generator's
    // entropy one. It also bounds the buffer below to 160 bytes, for 16 seeds.
    if (count < kMinHiddenSeeds || count > kMaxHiddenSeeds)
        return fail("Nombre de seeds prives invalide.");
    return with_vault(vault, data_dir, [&](const fs::path& path) -> Result<json> {
        // A stored suite that fails its checks blocks sealing, replacement
        // included: only a clear removes it.
        const auto stored = TRY(read_hidden_suite_with_backup(path));
        // Without replace_existing a stored suite is kept and its receipt returned, whatever count
        // was asked for: with 5 seeds stored and 8 requested, hidden_seeds_total remains 5.
        if (stored && !request.replace_existing.value_or(false))
            return seal_result(false, false, TRY(hidden_suite_receipt(*stored)));
        std::vector<std::uint8_t> entropy(hidden_suite_entropy_bytes(count), 0);
        // Randomness and time both come from the edges, so edges with fixed answers lead to the
        // same suite each time.
        edges.fill_random(entropy);
        const json suite = TRY(generate_hidden_suite(entropy, count, edges.now_ms()));
        // The receipt is returned only after the write has succeeded, so a caller is not told of a
        // new suite that failed to be stored.
        TRY(write_hidden_suite(path, suite));
        return seal_result(true, stored.has_value(), TRY(hidden_suite_receipt(suite)));
    });
}

Result<json> hidden_suite_vault_status(HiddenSuiteVault& vault, const fs::path& data_dir) {
    return with_vault(vault, data_dir, [](const fs::path& path) -> Result<json> {
        return hidden_suite_status(TRY(read_receipt(path)));
    });
}

Result<json> clear_hidden_suite(HiddenSuiteVault& vault, const fs::path& data_dir,
                                const PathRemover& remove) {
    // Nothing is read first, so a damaged suite can be cleared too. The
    // backup goes before the main file: a clear stopped halfway must not
    // leave a backup that the next read would restore.
    return with_vault(vault, data_dir, [&](const fs::path& path) -> Result<json> {
        if (auto removed = remove_state_file(path, remove); !removed)
            return fail(with_reason("Suppression Hidden Suite impossible: ", removed.error()));
        // The removal succeeded, so the empty status is built directly, without reading the file
        // again.
        return hidden_suite_status(std::nullopt);
    });
}

Result<std::optional<json>> current_hidden_suite_receipt(HiddenSuiteVault& vault,
                                                         const fs::path& data_dir) {
    return with_vault(vault, data_dir, [](const fs::path& path) { return read_receipt(path); });
}

// Gathers what a run needs from one read under the locks, so the seeds, id and digests all belong
// to the same suite even if another caller replaces it afterwards.
Result<std::optional<HiddenSuiteRunInputs>> load_hidden_suite_for_run(HiddenSuiteVault& vault,
                                                                      const fs::path& data_dir) {
    using Answer = Result<std::optional<HiddenSuiteRunInputs>>;
    return with_vault(vault, data_dir, [](const fs::path& path) -> Answer {
        const auto suite = TRY(read_hidden_suite_with_backup(path));
        if (!suite)
            return std::optional<HiddenSuiteRunInputs>();
        const json receipt = TRY(hidden_suite_receipt(*suite));
        const json& seeds = (*suite)["hidden_seeds"];
        if (!seeds.is_array())
            return fail("Seeds prives Hidden Suite absents.");
        HiddenSuiteRunInputs inputs;
        // Copies the seeds in stored order, which for a generated suite is the order they were
        // drawn in.
        for (const json& seed : seeds) {
            if (!seed.is_number_unsigned())
                return fail("Seed prive Hidden Suite invalide.");
            inputs.hidden_seeds.push_back(seed.get<std::uint64_t>());
        }
        // Tests the type before get, which would throw on a value that is not a string.
        const auto text_of = [](const json& value) {
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        inputs.suite_id = text_of((*suite)["suite_id"]);
        inputs.suite_digest = text_of((*suite)["integrity"]["digest"]);
        // The receipt's own digest, distinct from suite_digest: the first seals the receipt, the
        // second seals the suite it describes.
        inputs.receipt_digest = text_of(receipt["integrity"]["digest"]);
        // The constant can stand in for the stored list because validation has already required
        // private_checks to equal it.
        inputs.private_checks_total = kPrivateCheckIds.size();
        return std::optional<HiddenSuiteRunInputs>(std::move(inputs));
    });
}

} // namespace kelvanor
