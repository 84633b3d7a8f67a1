/*
 * Turns one parsed Planka board reply into a read-only snapshot whose lanes, cards and labels use
 * a fixed vocabulary of work states and permission gates. Lane and label names are folded and then
 * looked up whole in two constant tables, while folded task-list names are tested for keywords.
 * The mapping checks the board first, then indexes labels, acceptance checks and lanes by id, and
 * walks the cards last, because each card's state and contract are drawn from those indexes. The
 * indexes hold string views, so the ids and names behind them must stay unchanged until the
 * snapshot is built.
 */
#include "workstack/board_snapshot.hpp"

#include "core/clock.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "workstack/planka_board_reply.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <set>
#include <unordered_map>
#include <vector>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 8> kWorkStates{"inbox",    "ready_for_agent", "in_progress",
                                                      "blocked",  "review_required", "done",
                                                      "archived", "unmapped"};
constexpr std::size_t kUnmapped = 7;
constexpr std::size_t kReadyForAgent = 1;
constexpr std::size_t kReviewRequired = 4;
constexpr std::size_t kDone = 5;
constexpr std::size_t kArchived = 6;

// Each state in English and in French, as boards are named here. A plain
// "to do" or "a faire" stays unmapped: it does not say the cards are for
// the agent.
struct LaneRow {
    std::size_t state;
    // Names are written already folded (lower case, no accents, single spaces) because they are
    // compared as they stand. Unused places are empty views. The review row fills all eight, so a
    // ninth name there needs a larger array.
    std::array<std::string_view, 8> names;
};
// A name must match whole: "in progress" is found, "work in progress" is not. No name stands in
// two rows, so the order of the rows has no effect.
constexpr std::array<LaneRow, 7> kLaneTable{{
    {0, {"inbox", "backlog", "boite de reception"}},
    {1, {"ready", "todo agent", "to do agent", "a faire agent", "ready for agent"}},
    {2, {"doing", "worker", "en cours", "in progress", "worker in progress"}},
    {3, {"bloque", "blocked"}},
    {4,
     {"review", "relecture", "human review", "review required", "validation humaine", "revue",
      "revue humaine", "revue requise"}},
    {5, {"done", "fini", "finie", "termine", "terminee", "fait"}},
    {6, {"archive", "archived", "archives"}},
}};

struct GateRow {
    std::string_view gate;
    std::array<std::string_view, 3> names;
    // Feeds human_approval_required on the card. The safe_to_execute row leaves it false, yet
    // still counts as a permission boundary.
    bool needs_human;
};
constexpr std::array<GateRow, 6> kGateTable{{
    {"destructive", {"destructive", "destructif"}, true},
    {"human_review", {"human review", "review human", "revue humaine"}, true},
    {"credential_needed", {"credential needed", "credentials needed", "acces requis"}, true},
    {"public_output", {"public output", "sortie publique"}, true},
    {"needs_approval", {"needs approval", "approval required", "validation requise"}, true},
    {"safe_to_execute", {"safe to execute", "execution autorisee"}, false},
}};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view text) {
    // Rows with fewer names than places are padded with empty views. Without the empty test, a
    // name that folds to nothing, such as one made of emoji, would match that padding and take the
    // first row's state.
    return !text.empty() && std::find(names.begin(), names.end(), text) != names.end();
}

// Expects text that went through fold_board_text; a raw "Ready" would miss the row that holds
// "ready".
std::size_t lane_state_index(std::string_view folded) {
    for (const auto& row : kLaneTable) {
        if (listed(row.names, folded))
            return row.state;
    }
    return kUnmapped;
}

// Folds the label itself, unlike the lane lookup. The pointer refers to the constant table, so it
// can be cached freely; null means that the label is no gate.
const GateRow* gate_of(std::string_view label) {
    const std::string folded = fold_board_text(label);
    for (const auto& row : kGateTable) {
        if (listed(row.names, folded))
            return &row;
    }
    return nullptr;
}

// The accented small letters that fold to their plain letter.
char32_t plain_letter(char32_t c) {
    // Only small letters are listed, as the caller lower-cases first. Accented letters outside the
    // list, such as á, ñ or ÿ, stay as they are.
    switch (c) {
    case 0xE0: // à
    case 0xE2: // â
    case 0xE4: // ä
        return U'a';
    case 0xE7: // ç
        return U'c';
    case 0xE8: // è
    case 0xE9: // é
    case 0xEA: // ê
    case 0xEB: // ë
        return U'e';
    case 0xEE: // î
    case 0xEF: // ï
        return U'i';
    case 0xF4: // ô
    case 0xF6: // ö
        return U'o';
    case 0xF9: // ù
    case 0xFB: // û
    case 0xFC: // ü
        return U'u';
    default:
        return c;
    }
}

bool is_board_alphanumeric(char32_t c) {
    // ASCII is settled by range; the Unicode tables are asked only from U+0080 up. The underscore
    // counts as a separator, which lets "needs_approval" match the table's "needs approval".
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return is_unicode_alphabetic(c) || is_unicode_numeric(c);
}

// Element indexes ordered by their sort key (the numeric position), stable.
template <class Item> std::vector<std::size_t> by_position(const std::vector<Item>& items) {
    // Sorts indexes and leaves the elements in place. Elements with equal keys keep the order in
    // which the reply gave them.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items[a].sort_key < items[b].sort_key;
    });
    return order;
}

struct Lane {
    std::string_view name;
    std::size_t state;
};

struct Checks {
    std::uint64_t total = 0;
    std::uint64_t completed = 0;
};

} // namespace

// Lower-cases before anything else, so the accent and keyword tables need only small letters. The
// result is an owned string.
std::string fold_board_text(std::string_view text) {
    const std::string lowered = unicode_lower(text);
    std::string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        const auto [c, length] = utf8_scalar_at(lowered, i);
        i += length;
        if (is_board_alphanumeric(c)) {
            append_utf8(out, plain_letter(c));
        } else if (!out.empty() && out.back() != ' ') {
            // A space is added only after a kept character, so a run of separators gives one space
            // and leading ones give none. "Done ✅" becomes "done " here, and the final trim
            // removes the last space.
            out.push_back(' ');
        }
    }
    return std::string(trim_white_space(out));
}

std::string_view classify_board_lane(std::string_view folded) {
    return kWorkStates[lane_state_index(folded)];
}

bool is_acceptance_task_list(std::string_view folded) {
    // "accept", "verification" and "critere" may stand anywhere in the name, so "criteres d
    // acceptation" passes. "dod" and "definition of done" must be the whole name: "dod list" does
    // not pass.
    return folded.find("accept") != folded.npos || folded.find("verification") != folded.npos ||
           folded == "dod" || folded == "definition of done" ||
           folded.find("critere") != folded.npos;
}

std::optional<std::string_view> map_label_to_gate(std::string_view label) {
    const GateRow* row = gate_of(label);
    return row ? std::optional(row->gate) : std::nullopt;
}

// Fails only on the three board checks at the top; past them, odd lists, cards or links lower the
// quality of the result without stopping it. The digest and the instance URL are copied into the
// result as given.
Result<json> map_planka_board_snapshot(const json& reply, std::string_view board_id,
                                       std::string_view instance_url, std::string_view digest) {
    PlankaBoardReply read = read_planka_board_reply(reply);
    if (!read.item_present)
        return fail("Reponse Planka invalide: board absent.");
    // The comparison is exact, with no trimming or case folding: "42 " is not "42".
    if (read.id != board_id)
        return fail("Reponse Planka invalide: identifiant de board incoherent.");
    // Trimming serves only this test; the snapshot keeps the name with its outer spaces.
    if (!read.name || trim_white_space(*read.name).empty())
        return fail("Reponse Planka invalide: nom de board absent.");

    std::unordered_map<std::string_view, std::string_view> label_names;
    for (const PlankaLabel& label : read.labels) {
        // Labels without an id are left out, so a link with an empty label id finds nothing. When
        // an id is repeated, the last name wins.
        if (!label.id.empty())
            label_names.insert_or_assign(label.id, label.name);
    }
    std::unordered_map<std::string_view, std::vector<std::string_view>> card_labels;
    for (const PlankaCardLabel& link : read.card_labels) {
        // A link to an unknown label is dropped, and the card is treated as if it did not carry
        // it.
        const auto found = label_names.find(link.label_id);
        if (found != label_names.end())
            card_labels[link.card_id].push_back(found->second);
    }

    std::unordered_map<std::string_view, std::string_view> acceptance_lists; // list -> card
    for (const PlankaTaskList& list : read.task_lists) {
        if (is_acceptance_task_list(fold_board_text(list.name)))
            acceptance_lists.insert_or_assign(list.id, list.card_id);
    }
    std::unordered_map<std::string_view, Checks> checks; // card -> counts
    for (const PlankaTask& task : read.tasks) {
        const auto found = acceptance_lists.find(task.task_list_id);
        if (found == acceptance_lists.end())
            continue;
        // The first task creates the zeroed entry. An acceptance list without tasks therefore
        // leaves its card with no entry, which later reads as zero checks.
        Checks& card = checks[found->second];
        ++card.total;
        if (task.completed)
            ++card.completed;
    }

    json lanes = json::array();
    std::unordered_map<std::string_view, Lane> lane_of;
    // Records which states have at least one lane, for the warnings. It is kept apart from the
    // card counts: a ready lane with no cards still counts as present.
    std::array<bool, 8> lane_states{};
    for (const std::size_t index : by_position(read.lists)) {
        PlankaList& list = read.lists[index];
        // The list type wins over the name: a list called "Ready" of type "archive" is archived.
        // The type must match exactly, so "Archive" falls back to the name.
        const std::size_t state =
            list.type == "archive" ? kArchived : lane_state_index(fold_board_text(list.name));
        lane_states[state] = true;
        // Only the position is moved out. The id and the name are copied, because lane_of keeps
        // views of them for the card pass.
        lanes.push_back({{"source_id", list.id},
                         {"name", list.name},
                         {"source_type", list.type},
                         {"position", std::move(list.position)},
                         {"work_state", kWorkStates[state]}});
        lane_of.insert_or_assign(list.id, Lane{list.name, state});
    }

    json cards = json::array();
    std::array<std::uint64_t, 8> state_counts{};
    std::set<std::string_view> detected;
    std::uint64_t incomplete = 0;
    // A board has few distinct label names and many labelled cards: each
    // name is folded once.
    std::unordered_map<std::string_view, const GateRow*> gate_by_name;
    // Caches misses too: a label that is no gate is stored as null, and added is false on the next
    // lookup, so it is not folded again.
    const auto cached_gate = [&gate_by_name](std::string_view label) {
        const auto [it, added] = gate_by_name.try_emplace(label, nullptr);
        if (added)
            it->second = gate_of(label);
        return it->second;
    };
    for (const std::size_t index : by_position(read.cards)) {
        PlankaCard& card = read.cards[index];
        const std::string_view card_id = card.id;
        const std::string_view list_id = card.list_id;
        const auto lane = lane_of.find(list_id);
        // A card whose list is not in the reply counts as unmapped, but does not set lane_states,
        // so it raises no "unmapped_lanes" warning.
        const std::size_t state = lane == lane_of.end() ? kUnmapped : lane->second.state;
        ++state_counts[state];

        std::vector<std::string_view> labels;
        if (const auto found = card_labels.find(card_id); found != card_labels.end()) {
            // The labels are taken out of the index and the entry erased, so a second card with
            // the same id gets none. The checks below are only read, so such a card sees the same
            // counts again.
            labels = std::move(found->second);
            card_labels.erase(found);
        }
        // unique removes only neighbours, hence the sort. The order is by bytes, so capitals come
        // first: "Destructif" before "destructive".
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

        json boundaries = json::array();
        bool gate_needs_human = false;
        for (const auto label : labels) {
            if (const GateRow* gate = cached_gate(label)) {
                // Added once per label, not once per gate: "Destructif" and "destructive" together
                // give "destructive" twice here, and once in the detected set.
                boundaries.push_back(gate->gate);
                detected.insert(gate->gate);
                gate_needs_human = gate_needs_human || gate->needs_human;
            }
        }
        const Checks counts = [&] {
            const auto found = checks.find(card_id);
            return found == checks.end() ? Checks{} : found->second;
        }();
        // The description is used only for this test; its text does not enter the snapshot.
        const bool context_present = !trim_white_space(card.description).empty();
        json missing = json::array();
        if (!context_present)
            missing.push_back("context");
        if (counts.total == 0)
            missing.push_back("acceptance_checks");
        if (boundaries.empty())
            missing.push_back("permission_boundary");
        // A card counts once, however many parts it lacks.
        if (!missing.empty())
            ++incomplete;

        // Braced initialisers are evaluated from left to right, so the status reads missing before
        // the next entry moves it away. Swapping the two could report an incomplete card as
        // complete. Approval is asked by the review lane or by a gate, and execution_allowed stays
        // false whatever the labels say.
        json contract = {
            {"status", missing.empty() ? "complete" : "incomplete"},
            {"missing", std::move(missing)},
            {"context_present", context_present},
            {"acceptance_checks_total", counts.total},
            {"acceptance_checks_completed", counts.completed},
            {"permission_boundaries", std::move(boundaries)},
            {"human_approval_required", state == kReviewRequired || gate_needs_human},
            {"execution_allowed", false},
        };
        cards.push_back({
            {"source_key", "planka:" + std::string(card_id)},
            {"source_id", card_id},
            {"lane_id", list_id},
            {"lane_name", lane == lane_of.end() ? std::string_view() : lane->second.name},
            {"work_state", kWorkStates[state]},
            {"name", card.name},
            {"position", std::move(card.position)},
            {"due_date", std::move(card.due_date)},
            {"updated_at", std::move(card.updated_at)},
            {"is_closed", card.closed},
            {"labels", labels},
            {"contract", std::move(contract)},
        });
    }

    json warnings = json::array();
    if (lane_states[kUnmapped])
        warnings.push_back("unmapped_lanes");
    if (!lane_states[kReadyForAgent])
        warnings.push_back("ready_for_agent_lane_missing");
    if (!lane_states[kReviewRequired])
        warnings.push_back("review_lane_missing");
    if (!lane_states[kDone])
        warnings.push_back("done_lane_missing");
    if (incomplete > 0)
        warnings.push_back("incomplete_card_contracts");

    // Each state gets a member, even at zero, so readers need not test for its presence.
    json states = json::object();
    for (std::size_t i = 0; i < kWorkStates.size(); ++i)
        states[std::string(kWorkStates[i])] = state_counts[i];

    // Sizes are read before the arrays are moved into the result.
    const std::uint64_t lane_count = lanes.size();
    const std::uint64_t card_count = cards.size();
    return json{
        {"schema", "kelvanor.board_snapshot.v1"},
        {"contract_version", "2026-07-12"},
        {"adapter", "planka"},
        {"read_only", true},
        {"observed_at_ms", now_ms()},
        {"source",
         {{"adapter", "planka"},
          {"instance_url", instance_url},
          {"board_id", board_id},
          {"source_key_prefix", "planka:"}}},
        {"board",
         {{"name", *read.name},
          {"project_id", std::move(read.project_id)},
          {"updated_at", std::move(read.updated_at)}}},
        {"counts",
         {{"lanes", lane_count}, {"cards", card_count}, {"incomplete_contracts", incomplete}}},
        {"states", std::move(states)},
        {"lanes", std::move(lanes)},
        {"cards", std::move(cards)},
        {"warnings", std::move(warnings)},
        {"evidence",
         {{"source_response_sha256", digest}, {"adapter_profile", "planka-openapi-2.0.1"}}},
        {"privacy",
         {{"raw_descriptions_returned", false},
          {"comments_returned", false},
          {"users_returned", false},
          {"attachments_returned", false},
          {"custom_fields_returned", false},
          {"api_key_returned", false}}},
        {"permissions",
         {{"read_board", true},
          {"write_board", false},
          {"move_cards", false},
          {"create_comments", false},
          {"execute_work", false}}},
        {"detected_permission_labels",
         json(std::vector<std::string_view>(detected.begin(), detected.end()))},
    };
}

} // namespace kelvanor
