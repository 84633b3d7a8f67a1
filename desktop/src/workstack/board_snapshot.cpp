#include "workstack/board_snapshot.hpp"

#include "core/clock.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

#include <algorithm>
#include <array>
#include <limits>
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

struct LaneRow {
    std::size_t state;
    std::array<std::string_view, 5> names;
};
constexpr std::array<LaneRow, 7> kLaneTable{{
    {0, {"inbox", "backlog", "boite de reception"}},
    {1, {"ready", "todo agent", "to do agent", "a faire agent", "ready for agent"}},
    {2, {"doing", "worker", "en cours", "in progress", "worker in progress"}},
    {3, {"bloque", "blocked"}},
    {4, {"review", "relecture", "human review", "review required", "validation humaine"}},
    {5, {"done", "fini", "termine"}},
    {6, {"archive", "archived", "archives"}},
}};

struct GateRow {
    std::string_view gate;
    std::array<std::string_view, 3> names;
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
    return !text.empty() && std::find(names.begin(), names.end(), text) != names.end();
}

std::size_t lane_state_index(std::string_view folded) {
    for (const auto& row : kLaneTable) {
        if (listed(row.names, folded))
            return row.state;
    }
    return kUnmapped;
}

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
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return is_unicode_alphabetic(c) || is_unicode_numeric(c);
}

// Reply members, read by name: absent unless the holder is an object.
std::string_view text_member(const json& holder, std::string_view key) {
    const json* value = find_json_member(holder, key);
    return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                       : std::string_view();
}

json copy_member(const json& holder, std::string_view key) {
    const json* value = find_json_member(holder, key);
    return value ? *value : json(nullptr);
}

const json& collection(const json& reply, std::string_view key) {
    static const json kEmpty = json::array();
    const json* included = find_json_member(reply, "included");
    const json* items = included ? find_json_member(*included, key) : nullptr;
    return items && items->is_array() ? *items : kEmpty;
}

// Element indexes ordered by numeric position, stable; anything but a number
// sorts last, in reply order.
std::vector<std::size_t> by_position(const json& items) {
    std::vector<double> keys;
    keys.reserve(items.size());
    for (const auto& item : items) {
        const json* position = find_json_member(item, "position");
        keys.push_back(position && position->is_number() ? position->get<double>()
                                                         : std::numeric_limits<double>::max());
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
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
            out.push_back(' ');
        }
    }
    return std::string(trim_white_space(out));
}

std::string_view classify_board_lane(std::string_view folded) {
    return kWorkStates[lane_state_index(folded)];
}

bool is_acceptance_task_list(std::string_view folded) {
    return folded.find("accept") != folded.npos || folded.find("verification") != folded.npos ||
           folded == "dod" || folded == "definition of done" ||
           folded.find("critere") != folded.npos;
}

std::optional<std::string_view> map_label_to_gate(std::string_view label) {
    const GateRow* row = gate_of(label);
    return row ? std::optional(row->gate) : std::nullopt;
}

Result<json> map_planka_board_snapshot(const json& reply, std::string_view board_id,
                                       std::string_view instance_url, std::string_view digest) {
    const json* item = find_json_member(reply, "item");
    if (!item || !item->is_object())
        return fail("Reponse Planka invalide: board absent.");
    const json* id = find_json_member(*item, "id");
    if (!id || !id->is_string() || id->get_ref<const std::string&>() != board_id)
        return fail("Reponse Planka invalide: identifiant de board incoherent.");
    const json* name = find_json_member(*item, "name");
    if (!name || !name->is_string() ||
        trim_white_space(name->get_ref<const std::string&>()).empty())
        return fail("Reponse Planka invalide: nom de board absent.");

    std::unordered_map<std::string_view, std::string_view> label_names;
    for (const auto& label : collection(reply, "labels")) {
        const std::string_view label_id = text_member(label, "id");
        if (!label_id.empty())
            label_names.insert_or_assign(label_id, text_member(label, "name"));
    }
    std::unordered_map<std::string_view, std::vector<std::string_view>> card_labels;
    for (const auto& link : collection(reply, "cardLabels")) {
        const auto found = label_names.find(text_member(link, "labelId"));
        if (found != label_names.end())
            card_labels[text_member(link, "cardId")].push_back(found->second);
    }

    std::unordered_map<std::string_view, std::string_view> acceptance_lists; // list -> card
    for (const auto& list : collection(reply, "taskLists")) {
        if (is_acceptance_task_list(fold_board_text(text_member(list, "name"))))
            acceptance_lists.insert_or_assign(text_member(list, "id"), text_member(list, "cardId"));
    }
    std::unordered_map<std::string_view, Checks> checks; // card -> counts
    for (const auto& task : collection(reply, "tasks")) {
        const auto found = acceptance_lists.find(text_member(task, "taskListId"));
        if (found == acceptance_lists.end())
            continue;
        Checks& card = checks[found->second];
        ++card.total;
        const json* done = find_json_member(task, "isCompleted");
        if (done && done->is_boolean() && done->get<bool>())
            ++card.completed;
    }

    const json& lists = collection(reply, "lists");
    json lanes = json::array();
    std::unordered_map<std::string_view, Lane> lane_of;
    std::array<bool, 8> lane_states{};
    for (const std::size_t index : by_position(lists)) {
        const json& list = lists[index];
        const std::string_view list_name = text_member(list, "name");
        const std::size_t state = text_member(list, "type") == "archive"
                                      ? kArchived
                                      : lane_state_index(fold_board_text(list_name));
        lane_states[state] = true;
        lanes.push_back({{"source_id", text_member(list, "id")},
                         {"name", list_name},
                         {"source_type", text_member(list, "type")},
                         {"position", copy_member(list, "position")},
                         {"work_state", kWorkStates[state]}});
        lane_of.insert_or_assign(text_member(list, "id"), Lane{list_name, state});
    }

    const json& card_items = collection(reply, "cards");
    json cards = json::array();
    std::array<std::uint64_t, 8> state_counts{};
    std::set<std::string_view> detected;
    std::uint64_t incomplete = 0;
    // A board has few distinct label names and many labelled cards: each
    // name is folded once.
    std::unordered_map<std::string_view, const GateRow*> gate_by_name;
    const auto cached_gate = [&gate_by_name](std::string_view label) {
        const auto [it, added] = gate_by_name.try_emplace(label, nullptr);
        if (added)
            it->second = gate_of(label);
        return it->second;
    };
    for (const std::size_t index : by_position(card_items)) {
        const json& card = card_items[index];
        const std::string_view card_id = text_member(card, "id");
        const std::string_view list_id = text_member(card, "listId");
        const auto lane = lane_of.find(list_id);
        const std::size_t state = lane == lane_of.end() ? kUnmapped : lane->second.state;
        ++state_counts[state];

        std::vector<std::string_view> labels;
        if (const auto found = card_labels.find(card_id); found != card_labels.end()) {
            labels = std::move(found->second);
            card_labels.erase(found);
        }
        std::sort(labels.begin(), labels.end());
        labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

        json boundaries = json::array();
        bool gate_needs_human = false;
        for (const auto label : labels) {
            if (const GateRow* gate = cached_gate(label)) {
                boundaries.push_back(gate->gate);
                detected.insert(gate->gate);
                gate_needs_human = gate_needs_human || gate->needs_human;
            }
        }
        const Checks counts = [&] {
            const auto found = checks.find(card_id);
            return found == checks.end() ? Checks{} : found->second;
        }();
        const bool context_present = !trim_white_space(text_member(card, "description")).empty();
        json missing = json::array();
        if (!context_present)
            missing.push_back("context");
        if (counts.total == 0)
            missing.push_back("acceptance_checks");
        if (boundaries.empty())
            missing.push_back("permission_boundary");
        if (!missing.empty())
            ++incomplete;
        const json* closed = find_json_member(card, "isClosed");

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
            {"name", text_member(card, "name")},
            {"position", copy_member(card, "position")},
            {"due_date", copy_member(card, "dueDate")},
            {"updated_at", copy_member(card, "updatedAt")},
            {"is_closed", closed && closed->is_boolean() && closed->get<bool>()},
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

    json states = json::object();
    for (std::size_t i = 0; i < kWorkStates.size(); ++i)
        states[std::string(kWorkStates[i])] = state_counts[i];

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
         {{"name", *name},
          {"project_id", copy_member(*item, "projectId")},
          {"updated_at", copy_member(*item, "updatedAt")}}},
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
