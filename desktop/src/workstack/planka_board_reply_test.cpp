#include "workstack/planka_board_reply.hpp"

#include "fakes/fake_planka_server.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

// A board as the fake Planka server shapes Planka's reply, with one of each
// included kind.
json planka_reply() {
    return test::planka_board(
        "42", "Sprint",
        {{"labels", {{{"id", "b1"}, {"name", "Approbation humaine"}}}},
         {"cardLabels", {{{"cardId", "c1"}, {"labelId", "b1"}}}},
         {"taskLists", {{{"id", "t1"}, {"cardId", "c1"}, {"name", "Criteres d'acceptation"}}}},
         {"tasks", {{{"taskListId", "t1"}, {"isCompleted", true}}}},
         {"lists", {{{"id", "l1"}, {"name", "Ready"}, {"type", "active"}, {"position", 65536}}}},
         {"cards",
          {{{"id", "c1"},
            {"listId", "l1"},
            {"name", "Carte"},
            {"description", "Contexte"},
            {"position", 2.5},
            {"dueDate", "2026-12-24T10:00:00.000Z"},
            {"updatedAt", nullptr},
            {"isClosed", false}}}}});
}

TEST(PlankaBoardReply, ReadsTheBoardPlankaAnswers) {
    const json reply = planka_reply();
    const PlankaBoardReply read = read_planka_board_reply(reply);
    EXPECT_TRUE(read.item_present);
    EXPECT_EQ(read.id, "42");
    EXPECT_EQ(read.name, "Sprint");
    EXPECT_EQ(read.project_id, "1");
    EXPECT_EQ(read.updated_at, nullptr);
    ASSERT_EQ(read.labels.size(), 1u);
    EXPECT_EQ(read.labels[0].name, "Approbation humaine");
    ASSERT_EQ(read.card_labels.size(), 1u);
    EXPECT_EQ(read.card_labels[0].label_id, "b1");
    ASSERT_EQ(read.task_lists.size(), 1u);
    EXPECT_EQ(read.task_lists[0].card_id, "c1");
    ASSERT_EQ(read.tasks.size(), 1u);
    EXPECT_TRUE(read.tasks[0].completed);
    ASSERT_EQ(read.lists.size(), 1u);
    EXPECT_EQ(read.lists[0].type, "active");
    EXPECT_EQ(read.lists[0].position, 65536);
    EXPECT_EQ(read.lists[0].sort_key, 65536.0);
    ASSERT_EQ(read.cards.size(), 1u);
    const PlankaCard& card = read.cards[0];
    EXPECT_EQ(card.list_id, "l1");
    EXPECT_EQ(card.description, "Contexte");
    EXPECT_EQ(card.sort_key, 2.5);
    EXPECT_EQ(card.due_date, "2026-12-24T10:00:00.000Z");
    EXPECT_FALSE(card.closed);
    // The texts are the reply's own, not copies.
    EXPECT_EQ(card.name.data(),
              reply["included"]["cards"][0]["name"].get_ref<const std::string&>().data());
}

// A server that changes a member's type must not have it read as the value
// it spells: "true" closes no card and completes no check, a position in
// text sorts last, and an id of another type is no id.
TEST(PlankaBoardReply, TwinsOfAWrittenMemberReadApart) {
    json reply = planka_reply();
    reply["item"]["id"] = 42;
    reply["included"]["tasks"][0]["isCompleted"] = "true";
    reply["included"]["cards"][0]["isClosed"] = 1;
    reply["included"]["cards"][0]["position"] = "2.5";
    reply["included"]["cards"][0]["description"] = json::array({"Contexte"});
    reply["included"]["labels"] = json{{"b1", "Approbation humaine"}};
    const PlankaBoardReply read = read_planka_board_reply(reply);
    EXPECT_EQ(read.id, std::nullopt);
    EXPECT_FALSE(read.tasks[0].completed);
    EXPECT_FALSE(read.cards[0].closed);
    EXPECT_EQ(read.cards[0].sort_key, std::numeric_limits<double>::max());
    EXPECT_EQ(read.cards[0].position, "2.5");
    EXPECT_EQ(read.cards[0].description, "");
    EXPECT_TRUE(read.labels.empty());

    json no_item = planka_reply();
    no_item["item"] = json::array({"42", "Sprint"});
    EXPECT_FALSE(read_planka_board_reply(no_item).item_present);
    EXPECT_EQ(read_planka_board_reply(no_item).name, std::nullopt);
}

} // namespace
} // namespace kelvanor
