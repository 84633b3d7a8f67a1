#pragma once
// Planka's reply to a board request (`GET /api/boards/{id}`) as the board
// snapshot reads it: the board item and the included collections, read once.
// A text member that is absent or of another type reads as the empty text,
// as the snapshot writes it; a collection that is no array reads as empty.
// The texts point into the reply, which must outlive the record.
#include "core/json_reader.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace kelvanor {

struct PlankaLabel {
    std::string_view id;
    std::string_view name;
};

struct PlankaCardLabel {
    std::string_view card_id;
    std::string_view label_id;
};

struct PlankaTaskList {
    std::string_view id;
    std::string_view card_id;
    std::string_view name;
};

struct PlankaTask {
    std::string_view task_list_id;
    bool completed = false; // isCompleted is the boolean true
};

// Lists and cards sort by `position` when it is a number; anything else
// sorts last.
struct PlankaList {
    std::string_view id;
    std::string_view name;
    std::string_view type;
    json position; // as written, null when absent
    double sort_key = 0;
};

struct PlankaCard {
    std::string_view id;
    std::string_view list_id;
    std::string_view name;
    std::string_view description;
    json position; // as written, null when absent
    json due_date;
    json updated_at;
    bool closed = false; // isClosed is the boolean true
    double sort_key = 0;
};

struct PlankaBoardReply {
    bool item_present = false; // `item` is an object
    // The item's texts, none when absent or of another type.
    std::optional<std::string_view> id;
    std::optional<std::string_view> name;
    json project_id; // as written, null when absent
    json updated_at;
    std::vector<PlankaLabel> labels;
    std::vector<PlankaCardLabel> card_labels;
    std::vector<PlankaTaskList> task_lists;
    std::vector<PlankaTask> tasks;
    std::vector<PlankaList> lists; // in reply order
    std::vector<PlankaCard> cards; // in reply order
};

PlankaBoardReply read_planka_board_reply(const json& reply);

} // namespace kelvanor
