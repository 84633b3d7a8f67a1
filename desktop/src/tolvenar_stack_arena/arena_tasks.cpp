/*
 * Builds the two arena tasks from the embedded texts and issues the JSON identities that documents
 * carry. tolvenar_task_catalog only assembles a task and stores the expected digests beside the
 * contents; verify_starter_bundle is the step that compares them. Both identity functions go
 * through that step before they return anything. check_task_identity closes the loop by rebuilding
 * the identity for the id it is given and comparing the whole block.
 */
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// This order is the index used by Mutation::file and by the content and digest arrays, so moving a
// name means moving them all.
constexpr std::array<std::string_view, 3> kStarterNames = {"index.html", "styles.css", "game.js"};

// One exact text replacement in one starter file. The label is what the error message names when
// the target is missing or repeated.
struct Mutation {
    std::string_view label;
    std::size_t file; // index into kStarterNames
    std::string_view target;
    std::string_view replacement;
};

// The status marker plus four regressions, which is why the repair task counts 4 tickets and not
// 5. The steps run in this order on the same strings, so the three on game.js each see the result
// of the one before; a replacement must not bring in or remove a later step's target.
constexpr std::array<Mutation, 5> kRepairMutations = {{
    {"SMR-STATUS", 0, kReferenceStatus, kCandidateStatus},
    {"SMR-SEED-02", 2, "const transform = seedU32 & 7;", "const transform = 0;"},
    {"SMR-WIN-03", 2,
     "const connectedPairs = COLORS.filter((color) => game.paths.get(color).length > 0).length;",
     "const connectedPairs = 0;"},
    {"SMR-RESET-01", 2, "return newGame(game.seed);", "return newGame(DEFAULT_SEED);"},
    {"SMR-MOBILE-04", 1, "    min-width: 280px;", "    min-width: 720px;"},
}};

// Pairs contents with digests by position. The digests are stored as given, not computed here, so
// that verify_starter_bundle has something independent to compare with.
std::vector<StarterFile> starter_files(const std::array<std::string, 3>& contents,
                                       const std::array<std::string_view, 3>& digests) {
    std::vector<StarterFile> files;
    for (std::size_t i = 0; i < kStarterNames.size(); ++i)
        files.push_back({std::string(kStarterNames[i]), contents[i], std::string(digests[i])});
    return files;
}

// Text that does not parse and JSON that is not an object, such as an array, give the same
// caller-supplied message.
Result<json> parse_embedded(std::string_view text, const char* unreadable) {
    auto parsed = parse_json_strict(text);
    if (!parsed || !parsed->is_object())
        return fail(unreadable);
    return std::move(*parsed);
}

} // namespace

Result<std::array<std::string, 3>>
derive_repair_starter(const std::array<std::string_view, 3>& reference) {
    std::array<std::string, 3> files = {std::string(reference[0]), std::string(reference[1]),
                                        std::string(reference[2])};
    for (const Mutation& step : kRepairMutations) {
        std::string& content = files[step.file];
        // The second search starts right after the first match. No match or a second one is
        // refused, since a replacement would then change nothing or leave one copy of the target
        // in place.
        const auto at = content.find(step.target);
        if (at == std::string::npos ||
            content.find(step.target, at + step.target.size()) != std::string::npos)
            return fail("Derivation du starter de maintenance impossible pour " +
                        std::string(step.label) + ".");
        content.replace(at, step.target.size(), step.replacement);
    }
    return files;
}

// Hashes the contents as they are and ignores expected_sha256, so an edited file changes the
// bundle text even if its stored digest was edited too. Sorting puts game.js before index.html and
// styles.css.
std::string starter_bundle_text(const std::vector<StarterFile>& files) {
    std::vector<std::string> lines;
    for (const auto& file : files)
        lines.push_back("starter/" + file.name + ":" + sha256_hex(file.content));
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// An absent id means the build task, but an empty one is still an id and is refused. The returned
// task keeps spec_document as a view, so the text behind `sources` must outlive it.
Result<ArenaTask> tolvenar_task_catalog(std::optional<std::string_view> task_id,
                                        const ArenaTaskSources& sources) {
    const std::string_view id = task_id.value_or(kGreenfieldTaskId);
    ArenaTask task;
    if (id == kRepairTaskId) {
        // Only this branch derives anything, so a reference text that lost a target stops the
        // repair task and leaves the build task available.
        const auto derived = TRY(derive_repair_starter(sources.reference));
        task.starter_files = starter_files(derived, sources.repair_sha256);
        task.title = "Vodavo Dizu Repair v1";
        task.task_family = "maintenance_browser_game";
        task.mode = "maintenance";
        task.spec_document = sources.maintenance_document;
        task.expected_bundle_sha256 = sources.repair_bundle_sha256;
        task.issue_tickets_total = 4;
    } else if (id == kGreenfieldTaskId) {
        const std::array<std::string, 3> copies = {std::string(sources.greenfield[0]),
                                                   std::string(sources.greenfield[1]),
                                                   std::string(sources.greenfield[2])};
        task.starter_files = starter_files(copies, sources.greenfield_sha256);
        task.title = "Vodavo Dizu - construction v1";
        task.task_family = "greenfield_browser_game";
        task.mode = "greenfield";
        task.spec_document = sources.benchmark_document;
        task.expected_bundle_sha256 = sources.greenfield_bundle_sha256;
    } else {
        return fail("Piste Tolvenar inconnue.");
    }
    // `id` may view a temporary of the caller, as in check_task_identity, hence the owned copy.
    task.task_id = std::string(id);
    return task;
}

// Files come first so that the message can name the altered one. The bundle digest then covers
// what the loop cannot: a file missing, added or renamed, or a stored bundle digest that does not
// fit.
Result<std::string> verify_starter_bundle(const ArenaTask& task) {
    for (const auto& file : task.starter_files) {
        if (sha256_hex(file.content) != file.expected_sha256)
            return fail("Starter Tolvenar " + task.task_id + " altere: " + file.name + ".");
    }
    std::string digest = sha256_hex(starter_bundle_text(task.starter_files));
    if (digest != task.expected_bundle_sha256)
        return fail("Empreinte du bundle Tolvenar " + task.task_id + " incoherente.");
    return digest;
}

// The spec and contract digests are taken over the parsed documents, so white space between their
// tokens does not count. Only the build starter is verified here; the repair texts play no part.
Result<json> tolvenar_task_identity(const ArenaTaskSources& sources) {
    const json benchmark =
        TRY(parse_embedded(sources.benchmark_document, "Contrat Vodavo Dizu illisible."));
    const json contract =
        TRY(parse_embedded(sources.visible_contract, "Contrat visible Vodavo Dizu illisible."));
    const ArenaTask build = TRY(tolvenar_task_catalog(kGreenfieldTaskId, sources));
    // Outside the braces: an early return from inside a braced list would
    // leave the elements built so far undestroyed.
    const std::string starter_bundle = TRY(verify_starter_bundle(build));
    return json{{"id", "vodavo-dizu-v1"},
                {"version", json_copy_or_null(benchmark, "/version")},
                {"spec_sha256", canonical_document_digest(benchmark)},
                {"visible_contract_version", json_copy_or_null(contract, "/contract_version")},
                {"visible_contract_sha256", canonical_document_digest(contract)},
                {"starter_bundle_sha256", starter_bundle},
                {"track", "guided_multi_ai_arrangement"}};
}

// Serves both tasks, as check_task_identity calls it with whichever one the catalog returned. For
// the build task the ticket count is the default 0.
Result<json> maintenance_task_identity(const ArenaTask& task) {
    const json spec =
        TRY(parse_embedded(task.spec_document, "Contrat de tache Tolvenar illisible."));
    const std::string starter_bundle = TRY(verify_starter_bundle(task));
    return json{{"id", task.task_id},
                {"title", task.title},
                {"version", json_copy_or_null(spec, "/version")},
                {"task_family", task.task_family},
                {"mode", task.mode},
                {"spec_sha256", canonical_document_digest(spec)},
                {"starter_bundle_sha256", starter_bundle},
                {"issue_tickets_total", task.issue_tickets_total},
                {"final_benchmark_id", "vodavo-dizu-v1"},
                {"same_final_evaluator", true}};
}

Result<ArenaTask> check_task_identity(const json& value, const ArenaTaskSources& sources) {
    // find() is reached only for an object; the test below repeats is_object() before it uses the
    // iterator.
    const auto id = value.is_object() ? value.find("id") : value.end();
    if (!value.is_object() || id == value.end() || !id->is_string())
        return fail("Identite de tache Tolvenar absente.");
    ArenaTask task = TRY(tolvenar_task_catalog(id->get<std::string>(), sources));
    // The comparison takes in the whole block, so a member missing, added or changed is refused.
    // Since the identity is rebuilt first, an altered starter is reported before any difference in
    // the block.
    if (!same_json_value(TRY(maintenance_task_identity(task)), value))
        return fail("Identite de tache Tolvenar alteree.");
    return task;
}

} // namespace kelvanor
