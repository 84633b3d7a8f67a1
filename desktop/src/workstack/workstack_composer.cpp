/*
 * Checks a compile request, works out what still blocks the card and builds a plan document sealed
 * with a digest. The refusals run in a fixed order (schema, source key, title, priority, context
 * size) and the first one ends the call. Blockers are different: they are collected, and a blocked
 * card still gets a full plan. The result functions then put the sealed plan in an envelope and
 * write it as text. Nothing is kept between calls, and the time comes in through the caller's
 * clock.
 */
#include "workstack/workstack_composer.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/plain_text.hpp"
#include "workstack/work_card.hpp"
#include "workstack/workstack_document.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace kelvanor {
namespace {

constexpr std::string_view kRequestSchema = "kelvanor.workstack_compile_request.v1";
constexpr std::string_view kContractVersion = "2026-07-12";
// The limits count bytes, not characters. Title and context are measured after trimming, the
// source key as sent.
constexpr std::size_t kMaxSourceKeyBytes = 256;
constexpr std::size_t kMaxTitleBytes = 512;
constexpr std::size_t kMaxContextBytes = 65536;

struct PriorityWeights {
    std::string_view priority;
    int quality, reliability, speed, cost, privacy;
};

// Each row adds up to 100, since the plan gives the weights as percentages: balanced is
// 25+25+20+15+15. The name "balanced" is also the default priority below, so renaming that row
// would refuse requests that state no priority.
constexpr std::array<PriorityWeights, 5> kWeights = {{
    {"balanced", 25, 25, 20, 15, 15},
    {"quality", 45, 25, 10, 10, 10},
    {"speed", 20, 20, 40, 10, 10},
    {"cost", 20, 20, 10, 40, 10},
    {"privacy", 20, 20, 10, 10, 40},
}};

// Explicit ranges keep the answer independent of the locale and of whether char is signed.
bool is_adapter_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, C2 80..C2 9F in UTF-8).
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte above 0x7F would be negative without this cast and count as
        // below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0090 is C2 90 and is found here; U+00A0 is C2 A0 and passes, being white space and no
        // control.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// "adapter:rest": no Unicode white space anywhere, an ASCII adapter name, a
// rest without control characters.
std::optional<std::string> checked_source_key(const WorkCard& card) {
    if (!card.source_key)
        return std::nullopt;
    const std::string& text = *card.source_key;
    if (text.empty() || text.size() > kMaxSourceKeyBytes)
        return std::nullopt;
    // One piece as long as the whole text means there is no white space at all. "planka: card"
    // gives two pieces, and a key with a trailing space gives one that is shorter than the text.
    // The count is tested first because front() needs a piece.
    const auto pieces = split_white_space(text);
    if (pieces.size() != 1 || pieces.front().size() != text.size())
        return std::nullopt;
    // The first colon divides the key, so "my_tool-2:a:b" has the adapter "my_tool-2" and the rest
    // "a:b". Both sides must be non-empty.
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return std::nullopt;
    const std::string_view adapter(text.data(), colon);
    if (!std::all_of(adapter.begin(), adapter.end(), is_adapter_byte))
        return std::nullopt;
    if (has_control_character(std::string_view(text).substr(colon + 1)))
        return std::nullopt;
    return text;
}

json weights_of(const PriorityWeights& row) {
    return {{"quality", row.quality},
            {"reliability", row.reliability},
            {"speed", row.speed},
            {"cost", row.cost},
            {"privacy", row.privacy}};
}

json stage(std::string_view id, std::string_view role, std::string_view action, bool enabled,
           std::string_view status) {
    return {
        {"id", id}, {"role", role}, {"action", action}, {"enabled", enabled}, {"status", status}};
}

// These stages are the same in a ready and a blocked plan; scope, the human owner's step, is the
// one that starts enabled.
json fixed_stages() {
    return json::array({
        stage("scope", "human_owner", "confirm_scope", true, "required"),
        stage("plan", "planner", "produce_bounded_plan", false, "not_started"),
        stage("execute", "worker", "produce_isolated_patch_or_artifact", false, "not_started"),
        stage("verify", "independent_verifier", "rerun_acceptance_checks", false, "not_started"),
        stage("approve", "human_owner", "approve_merge_or_delivery", false, "not_started"),
    });
}

// A list of distinct codes: a card that names "review_owner" twice adds it once, and removing a
// code that is not there changes nothing.
struct Blockers {
    std::vector<std::string> codes;
    bool has(std::string_view code) const {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    void add(std::string_view code) {
        if (!has(code))
            codes.emplace_back(code);
    }
    void remove(std::string_view code) { std::erase(codes, std::string(code)); }
};

} // namespace

Result<CompileWorkCardRequest> CompileWorkCardRequest::from_value(const json& value) {
    // The numbers 0 to 3 are the members' places when the request is sent as an array, so they
    // must stay in step with the names and with the count 4.
    auto record = TRY(RecordReader::open(value, "CompileWorkCardRequest", 4));
    CompileWorkCardRequest request;
    request.schema = TRY(record.required<std::string>(0, "schema"));
    request.card = TRY(record.required<json>(1, "card"));
    request.local_context = TRY(record.optional<std::string>(2, "local_context"));
    request.priority = TRY(record.optional<std::string>(3, "priority"));
    return request;
}

Result<json> compile_work_card_core(const CompileWorkCardRequest& request,
                                    const std::function<std::uint64_t()>& clock) {
    if (request.schema != kRequestSchema)
        return fail("Contrat Workstack Composer invalide.");
    // Reading cannot refuse a card: one that is an array merely has no source key and fails the
    // next check.
    const WorkCard card = read_work_card(request.card);
    const auto source_key = checked_source_key(card);
    if (!source_key)
        return fail("Identite source de la carte invalide.");
    // The title is a string of its own because the copy made by value_or ends with this statement.
    const std::string title(trim_white_space(card.name.value_or("")));
    if (title.empty() || title.size() > kMaxTitleBytes)
        return fail("Objectif de la carte invalide.");

    // Only an absent priority becomes "balanced". An empty text, "Quality" or " speed" matches no
    // row and is refused.
    const std::string priority = request.priority.value_or("balanced");
    const auto weights = std::find_if(kWeights.begin(), kWeights.end(),
                                      [&](const auto& row) { return row.priority == priority; });
    if (weights == kWeights.end())
        return fail("Priorite Workstack inconnue.");

    const std::string_view context =
        request.local_context ? trim_white_space(*request.local_context) : std::string_view{};
    if (context.size() > kMaxContextBytes)
        return fail("Contexte local trop volumineux.");
    const bool context_supplied = !context.empty();

    Blockers blockers;
    for (const std::string& code : card.missing)
        blockers.add(code);
    // This must follow the loop above: a supplied context also lifts a "context" code that the
    // card itself listed.
    if (context_supplied)
        blockers.remove("context");
    else if (!card.context_present)
        blockers.add("context");
    const auto& checks = card.acceptance_checks_total;
    if (!checks || *checks < 1)
        blockers.add("acceptance_checks");
    const auto& boundaries = card.permission_boundaries;
    if (!boundaries || !boundaries->is_array() || boundaries->empty())
        blockers.add("permission_boundary");
    if (!card.ready_for_agent)
        blockers.add("card_not_ready_for_agent");
    // The codes enter the id's digest, so sorting gives two cards that list the same codes in
    // another order the same list and the same seed value.
    std::sort(blockers.codes.begin(), blockers.codes.end());
    const bool ready = blockers.codes.empty();

    // Without a context the digest is null, not the digest of an empty text.
    const json context_digest =
        context_supplied ? json(canonical_document_digest(json(std::string(context)))) : json();
    const json blocker_list = blockers.codes;
    // The clock is left out of the seed, so compiling an unchanged card again gives the same id. A
    // changed blocker or context gives a new one.
    const json seed = {{"source_key", *source_key},
                       {"title", title},
                       {"priority", priority},
                       {"context_digest", context_digest},
                       {"blockers", blocker_list}};
    const std::string workstack_id = "ws-" + canonical_document_digest(seed).substr(0, 24);

    json plan = {
        {"schema", kWorkstackSchema},
        {"contract_version", kContractVersion},
        {"workstack_id", workstack_id},
        {"created_at_ms", clock()},
        {"status", ready ? "ready_for_human_review" : "blocked"},
        {"execution_enabled", false},
        {"source",
         {{"type", "board_card"},
          {"source_key", *source_key},
          {"adapter", source_key->substr(0, source_key->find(':'))}}},
        {"objective",
         {{"title", title},
          {"context_mode", context_supplied ? "local_digest" : "source_reference"},
          {"context_digest", context_digest},
          {"raw_context_included", false},
          {"acceptance_checks_total", checks.value_or(0)},
          {"permission_boundaries", boundaries ? *boundaries : json::array()}}},
        {"readiness",
         {{"ready", ready}, {"blockers", blocker_list}, {"human_review_required", true}}},
        {"routing",
         {{"priority", priority},
          {"capability_weights_percent", weights_of(*weights)},
          {"worker_assignment", "unassigned"},
          {"brand_locked", false}}},
        {"budget",
         {{"max_workers", 2},
          {"max_attempts_per_stage", 1},
          {"max_duration_seconds", 1800},
          {"max_api_cost_eur", 0},
          {"cloud_allowed", false}}},
        {"stages", fixed_stages()},
        {"policy",
         {{"plan_only", true},
          {"start_agents", false},
          {"create_worktrees", false},
          {"write_board", false},
          {"publish", false},
          {"merge", false},
          {"human_gate_non_delegable", true}}},
        {"privacy",
         {{"raw_context_included", false},
          {"raw_board_description_included", false},
          {"credentials_included", false},
          {"persisted", false}}},
    };
    // The page sends the plan back after JSON.parse/JSON.stringify, which
    // writes a card's 2.0 as 2: integral numbers are sealed as integers.
    return seal_document(std::move(plan), {.normalize = true},
                         {"Contrat Workstack invalide.", "Empreinte Workstack absente.",
                          "Empreinte Workstack incoherente.", ""});
}

ordered_json work_card_compile_result(json plan) {
    return ordered_json{
        {"schema", "kelvanor.workstack_compile_result.v1"},
        {"contract_version", kContractVersion},
        {"compiler", "kelvanor-workstack-composer-v0"},
        {"execution_started", false},
        {"raw_context_returned", false},
        {"plan", ordered_json(std::move(plan))},
    };
}

std::string serialize_work_card_compile_result(json plan) {
    return declared_json_text(work_card_compile_result(std::move(plan)));
}

} // namespace kelvanor
