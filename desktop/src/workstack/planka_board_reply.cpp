/*
 * Turns the JSON of a board reply into a PlankaBoardReply in one pass, without sorting, filtering
 * or reporting an error: a member that is missing or mistyped falls back to a default. The board
 * item is read first, then the six included collections go through one shared template, which
 * takes the key and a reader for one element.
 */
#include "workstack/planka_board_reply.hpp"

#include "core/json_pointer_lookup.hpp"

#include <limits>

namespace kelvanor {
namespace {

// A position of 65536 is its own key. A missing one and the text "2.5" both give the largest
// double, so they tie with each other behind ordinary positions.
double sort_key_of(const json& item) {
    const json* position = find_json_member(item, "position");
    return position && position->is_number() ? position->get<double>()
                                             : std::numeric_limits<double>::max();
}

// Gives one Item per array element in array order. No element is dropped, so a malformed one still
// takes its place with default values.
template <class Item, class Read>
std::vector<Item> read_collection(const json* included, std::string_view key, Read read) {
    std::vector<Item> items;
    // A reply without `included` arrives here as null and ends in the same empty vector as a
    // missing key.
    const json* found = included ? find_json_member(*included, key) : nullptr;
    if (!found || !found->is_array())
        return items;
    items.reserve(found->size());
    for (const json& item : *found)
        items.push_back(read(item));
    return items;
}

} // namespace

PlankaBoardReply read_planka_board_reply(const json& reply) {
    PlankaBoardReply read;
    // When `item` is an array, say, the flag stays false and id and name stay unset, but the
    // collections below are still read.
    if (const json* item = find_json_member(reply, "item"); item && item->is_object()) {
        read.item_present = true;
        if (const std::string* id = find_json_member_text(*item, "id"))
            read.id = *id;
        if (const std::string* name = find_json_member_text(*item, "name"))
            read.name = *name;
        read.project_id = json_copy_or_null(*item, "/projectId");
        read.updated_at = json_copy_or_null(*item, "/updatedAt");
    }
    const json* included = find_json_member(reply, "included");
    read.labels = read_collection<PlankaLabel>(included, "labels", [](const json& label) {
        return PlankaLabel{json_member_text_view(label, "id"),
                           json_member_text_view(label, "name")};
    });
    read.card_labels =
        read_collection<PlankaCardLabel>(included, "cardLabels", [](const json& link) {
            return PlankaCardLabel{json_member_text_view(link, "cardId"),
                                   json_member_text_view(link, "labelId")};
        });
    read.task_lists = read_collection<PlankaTaskList>(included, "taskLists", [](const json& list) {
        return PlankaTaskList{json_member_text_view(list, "id"),
                              json_member_text_view(list, "cardId"),
                              json_member_text_view(list, "name")};
    });
    read.tasks = read_collection<PlankaTask>(included, "tasks", [](const json& task) {
        return PlankaTask{json_member_text_view(task, "taskListId"),
                          json_bool_is(find_json_member(task, "isCompleted"), true)};
    });
    // The position is kept twice: as sent, so that a text "2.5" survives, and as the number to
    // sort by.
    read.lists = read_collection<PlankaList>(included, "lists", [](const json& list) {
        return PlankaList{json_member_text_view(list, "id"), json_member_text_view(list, "name"),
                          json_member_text_view(list, "type"), json_copy_or_null(list, "/position"),
                          sort_key_of(list)};
    });
    read.cards = read_collection<PlankaCard>(included, "cards", [](const json& card) {
        return PlankaCard{json_member_text_view(card, "id"),
                          json_member_text_view(card, "listId"),
                          json_member_text_view(card, "name"),
                          json_member_text_view(card, "description"),
                          json_copy_or_null(card, "/position"),
                          json_copy_or_null(card, "/dueDate"),
                          json_copy_or_null(card, "/updatedAt"),
                          json_bool_is(find_json_member(card, "isClosed"), true),
                          sort_key_of(card)};
    });
    return read;
}

} // namespace kelvanor
