#pragma once
// The local, read-only picture of one Planka board: lanes with a work state,
// cards with their contract (context, acceptance checks, permission gates),
// counts, layout warnings and the digest of the raw reply. It keeps names,
// ids, positions, dates and label names, never a description, comment, user,
// task text or key.
#include "core/result.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

using json = nlohmann::json;

// Lower-cases by Unicode, strips the French accents the lane and label
// names use, keeps other letters and digits, and turns every run of other
// characters into one space, trimmed at both ends: "À faire (agent)" gives
// "a faire agent".
std::string fold_board_text(std::string_view text);

// The work state of a folded list name ("unmapped" when no row matches).
std::string_view classify_board_lane(std::string_view folded);

// Whether a folded task-list name holds acceptance checks.
bool is_acceptance_task_list(std::string_view folded);

// The permission gate of a label name (folded here), or none.
std::optional<std::string_view> map_label_to_gate(std::string_view label);

// The snapshot of a parsed board reply, read by member name, every other
// irregularity taken as absent; fails only when the board itself (its
// `item`, its id or its name) is missing or wrong. Objects come out with
// their keys in byte order; copied members keep their exact JSON kind.
Result<json> map_planka_board_snapshot(const json& reply, std::string_view board_id,
                                       std::string_view instance_url, std::string_view digest);

} // namespace kelvanor
