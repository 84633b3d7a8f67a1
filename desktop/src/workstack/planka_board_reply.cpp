#include "workstack/planka_board_reply.hpp"

#include "core/json_pointer_lookup.hpp"

#include <limits>

namespace kelvanor {
namespace {

std::string_view text_of(const json& holder, std::string_view key) {
    const std::string* text = find_json_member_text(holder, key);
    return text ? std::string_view(*text) : std::string_view();
}

json copy_of(const json& holder, std::string_view key) {
    const json* value = find_json_member(holder, key);
    return value ? *value : json(nullptr);
}

double sort_key_of(const json& item) {
    const json* position = find_json_member(item, "position");
    return position && position->is_number() ? position->get<double>()
                                             : std::numeric_limits<double>::max();
}

template <class Item, class Read>
std::vector<Item> read_collection(const json* included, std::string_view key, Read read) {
    std::vector<Item> items;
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
    if (const json* item = find_json_member(reply, "item"); item && item->is_object()) {
        read.item_present = true;
        if (const std::string* id = find_json_member_text(*item, "id"))
            read.id = *id;
        if (const std::string* name = find_json_member_text(*item, "name"))
            read.name = *name;
        read.project_id = copy_of(*item, "projectId");
        read.updated_at = copy_of(*item, "updatedAt");
    }
    const json* included = find_json_member(reply, "included");
    read.labels = read_collection<PlankaLabel>(included, "labels", [](const json& label) {
        return PlankaLabel{text_of(label, "id"), text_of(label, "name")};
    });
    read.card_labels =
        read_collection<PlankaCardLabel>(included, "cardLabels", [](const json& link) {
            return PlankaCardLabel{text_of(link, "cardId"), text_of(link, "labelId")};
        });
    read.task_lists = read_collection<PlankaTaskList>(included, "taskLists", [](const json& list) {
        return PlankaTaskList{text_of(list, "id"), text_of(list, "cardId"), text_of(list, "name")};
    });
    read.tasks = read_collection<PlankaTask>(included, "tasks", [](const json& task) {
        return PlankaTask{text_of(task, "taskListId"),
                          json_bool_is(find_json_member(task, "isCompleted"), true)};
    });
    read.lists = read_collection<PlankaList>(included, "lists", [](const json& list) {
        return PlankaList{text_of(list, "id"), text_of(list, "name"), text_of(list, "type"),
                          copy_of(list, "position"), sort_key_of(list)};
    });
    read.cards = read_collection<PlankaCard>(included, "cards", [](const json& card) {
        return PlankaCard{
            text_of(card, "id"),        text_of(card, "listId"),
            text_of(card, "name"),      text_of(card, "description"),
            copy_of(card, "position"),  copy_of(card, "dueDate"),
            copy_of(card, "updatedAt"), json_bool_is(find_json_member(card, "isClosed"), true),
            sort_key_of(card)};
    });
    return read;
}

} // namespace kelvanor
