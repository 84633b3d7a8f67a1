/*
 * Checks the folding, the lookup tables and the whole board mapping against small replies built in
 * memory. The helpers build a reply for board "42" and map it, and each test then compares chosen
 * members or, for the empty board, the entire snapshot. Many inputs are irregular on purpose:
 * wrong JSON kinds, repeated ids, dangling links and elements that are not objects. The expected
 * values thus record how such input is absorbed as well as the ordinary results.
 */
#include "workstack/board_snapshot.hpp"

#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Parentheses matter: with braces this would be a string of two characters instead of 64 times
// "a". The mapping copies the digest without checking it, so a filler value is enough.
const std::string kDigest(64, 'a');

// Passing null leaves "included" out of the reply altogether, while the default gives an empty
// object. Id and name are valid, so the board checks pass unless a test changes them.
json board(json included = json::object()) {
    json reply = {{"item", {{"id", "42"}, {"name", "Sprint"}, {"projectId", "7"}}}};
    if (!included.is_null())
        reply["included"] = std::move(included);
    return reply;
}

json snapshot_of(const json& reply) {
    auto snapshot = map_planka_board_snapshot(reply, "42", "https://planka.example", kDigest);
    // A failed expectation does not stop the test, so a null value is returned to keep the
    // function well defined. The error text is read only when the mapping has failed.
    EXPECT_TRUE(snapshot) << snapshot.error();
    return snapshot ? *snapshot : json();
}

// The position is raw JSON so that tests can pass integers, floats, strings or null and see both
// how it sorts and how it is copied.
json list(std::string id, std::string name, json position = nullptr, std::string type = "active") {
    return {{"id", id}, {"name", name}, {"type", type}, {"position", position}};
}

// The default description is not blank, so "context" is missing only where a test passes blank
// text.
json card(std::string id, std::string list_id, json position = nullptr,
          json description = "Contexte") {
    return {{"id", id},
            {"listId", list_id},
            {"name", "Carte " + id},
            {"position", position},
            {"description", description}};
}

TEST(BoardSnapshot, FoldsNamesToTheirKeywords) {
    // Covers separators of all kinds, including the no-break space and U+2028, which each become a
    // plain space. "Straße œuvre" and "ñandú ÿ á" keep their special letters, because only the
    // listed accents are folded. In "i stanbul" the combining dot is neither letter nor digit, so
    // it splits the word.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Ready_for_Agent", "ready for agent"},
        {"À faire (agent)", "a faire agent"},
        {"À faire — agent", "a faire agent"},
        {"Boîte de réception", "boite de reception"},
        {"Done ✅", "done"},
        {"  --Fini!!  ", "fini"},
        {"CRITÈRES D'ACCEPTATION", "criteres d acceptation"},
        {"a\u00A0b\u2028c", "a b c"},
        {"Straße œuvre", "straße œuvre"},
        {"ÑANDÚ ÿ á", "ñandú ÿ á"},
        {"Ⅻ ½ x²", "ⅻ ½ x²"},
        {"İstanbul", "i stanbul"}, // U+0130 lowers to i and a combining dot
        {"✔️ 🎉 ___", ""},
        {"", ""},
    };
    for (const auto& [input, folded] : cases)
        EXPECT_EQ(fold_board_text(input), folded) << input;
}

TEST(BoardSnapshot, LaneGateAndChecklistTables) {
    // The unmapped cases show that lookup is by whole name: "Work in progress" contains "in
    // progress" and "Backlog agent" contains "backlog", yet neither matches a row. The empty name
    // must not match the padding of the table.
    const std::vector<std::pair<std::string, std::string>> lanes{
        {"Boîte de réception", "inbox"},
        {"À faire — agent", "ready_for_agent"},
        {"TODO agent", "ready_for_agent"},
        {"Worker — in progress", "in_progress"},
        {"Bloqué", "blocked"},
        {"Validation humaine", "review_required"},
        {"Terminé", "done"},
        {"Archives", "archived"},
        {"Work in progress", "unmapped"},
        {"To do", "unmapped"},
        {"Backlog agent", "unmapped"},
        {"", "unmapped"},
    };
    for (const auto& [name, state] : lanes)
        EXPECT_EQ(classify_board_lane(fold_board_text(name)), state) << name;

    // Labels go in raw, since map_label_to_gate folds them itself. "destructive-ish" folds to
    // "destructive ish", which is no table entry.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> gates{
        {"needs_approval", "needs_approval"},
        {"safe-to-execute", "safe_to_execute"},
        {"Exécution autorisée", "safe_to_execute"},
        {"Accès requis", "credential_needed"},
        {"DESTRUCTIF", "destructive"},
        {"Revue humaine", "human_review"},
        {"destructive-ish", std::nullopt},
        {"urgent", std::nullopt},
    };
    for (const auto& [label, gate] : gates)
        EXPECT_EQ(map_label_to_gate(label), gate) << label;

    // Contrasts keywords found anywhere with names that must match whole: "DoD" passes and "DoD
    // list" does not, and the plural "Definitions of done" misses as well.
    const std::vector<std::pair<std::string, bool>> task_lists{
        {"Acceptance checks", true},      {"Vérification", true},       {"DoD", true},
        {"Critères d'acceptation", true}, {"Definition of Done", true}, {"Checklist", false},
        {"Definitions of done", false},   {"DoD list", false},
    };
    for (const auto& [name, acceptance] : task_lists)
        EXPECT_EQ(is_acceptance_task_list(fold_board_text(name)), acceptance) << name;
}

TEST(BoardSnapshot, TheBoardItselfMustBeThere) {
    const std::string absent = "Reponse Planka invalide: board absent.";
    const std::string wrong_id = "Reponse Planka invalide: identifiant de board incoherent.";
    const std::string no_name = "Reponse Planka invalide: nom de board absent.";
    // Cases follow the order of the checks: item, then id, then name. The number 42 is not
    // accepted as the id "42", and a name made only of Unicode white space counts as absent.
    const std::vector<std::pair<json, std::string>> cases{
        {json::array(), absent},
        {json(nullptr), absent},
        {json::object(), absent},
        {{{"item", "42"}}, absent},
        {{{"item", {{"id", 42}, {"name", "B"}}}}, wrong_id},
        {{{"item", {{"name", "B"}}}}, wrong_id},
        {{{"item", {{"id", "42 "}, {"name", "B"}}}}, wrong_id},
        {{{"item", {{"id", "42"}}}}, no_name},
        {{{"item", {{"id", "42"}, {"name", 5}}}}, no_name},
        {{{"item", {{"id", "42"}, {"name", "   "}}}}, no_name},
        {{{"item", {{"id", "42"}, {"name", "\u00A0\u2028"}}}}, no_name},
    };
    for (const auto& [reply, message] : cases) {
        auto result = map_planka_board_snapshot(reply, "42", "https://p", kDigest);
        // Must be fatal: reading error() below makes sense only when the mapping failed.
        ASSERT_FALSE(result) << reply.dump();
        EXPECT_EQ(result.error(), message) << reply.dump();
    }
    // Ids are compared with their case, unlike lane and label names: "ab" is not "AB".
    json mixed = board();
    mixed["item"]["id"] = "ab";
    EXPECT_EQ(map_planka_board_snapshot(mixed, "AB", "https://p", kDigest).error(), wrong_id);

    // A padded name passes the blank test and comes out unchanged. The null argument also shows
    // that a reply without "included" is accepted.
    json padded = board(nullptr);
    padded["item"]["name"] = " Sprint ";
    EXPECT_EQ(snapshot_of(padded)["board"]["name"], " Sprint ");
}

TEST(BoardSnapshot, AnEmptyBoardHasEveryMemberAndTheLayoutWarnings) {
    // Taken before the mapping runs, so the observed time can be checked against a lower bound.
    const std::uint64_t before = now_ms();
    const json snapshot = snapshot_of(board(nullptr));
    EXPECT_GE(snapshot["observed_at_ms"].get<std::uint64_t>(), before);
    // Compared as a whole, so an added, removed or renamed member fails here. The three layout
    // warnings appear even without lists, while "unmapped_lanes" needs an actual unmapped lane.
    json expected = json::parse(R"({
      "schema": "kelvanor.board_snapshot.v1", "contract_version": "2026-07-12",
      "adapter": "planka", "read_only": true,
      "source": {"adapter": "planka", "instance_url": "https://planka.example",
                 "board_id": "42", "source_key_prefix": "planka:"},
      "board": {"name": "Sprint", "project_id": "7", "updated_at": null},
      "counts": {"lanes": 0, "cards": 0, "incomplete_contracts": 0},
      "states": {"inbox": 0, "ready_for_agent": 0, "in_progress": 0, "blocked": 0,
                 "review_required": 0, "done": 0, "archived": 0, "unmapped": 0},
      "lanes": [], "cards": [],
      "warnings": ["ready_for_agent_lane_missing", "review_lane_missing", "done_lane_missing"],
      "evidence": {"adapter_profile": "planka-openapi-2.0.1"},
      "privacy": {"raw_descriptions_returned": false, "comments_returned": false,
                  "users_returned": false, "attachments_returned": false,
                  "custom_fields_returned": false, "api_key_returned": false},
      "permissions": {"read_board": true, "write_board": false, "move_cards": false,
                      "create_comments": false, "execute_work": false},
      "detected_permission_labels": []})");
    expected["evidence"]["source_response_sha256"] = kDigest;
    // The clock value cannot be known in advance, so it is copied from the result, having been
    // checked above.
    expected["observed_at_ms"] = snapshot["observed_at_ms"];
    EXPECT_EQ(snapshot, expected);
    // Objects in byte order of their keys.
    const std::string text = declared_json_text(ordered_json(snapshot));
    EXPECT_LT(text.find("\"adapter\""), text.find("\"board\""));
    EXPECT_LT(text.find("\"board\""), text.find("\"cards\""));
}

TEST(BoardSnapshot, LanesAndCardsFollowPositionsOverTheWholeBoard) {
    // Numeric positions of mixed kinds sort together, while a null or string position goes last.
    // The bare 17 stands for a list element that is not an object.
    const json reply = board({
        {"lists",
         {list("l3", "Ready", 3), list("lx", "Done"), list("l1", "Review", 1),
          list("ls", "Inbox", "2"), list("la", "Ready", 0.5, "archive"),
          list("lA", "Done", 9, "Archive"), 17}},
        {"cards",
         {card("c200", "l1", 200), card("c100", "l3", 100), card("cs", "l3", "1"),
          card("cf", "nowhere", 2.0), card("cn", "l3", -1)}},
    });
    const json snapshot = snapshot_of(reply);
    std::vector<std::string> lane_ids;
    for (const auto& lane : snapshot["lanes"])
        lane_ids.push_back(lane["source_id"]);
    // 0.5, 1, 3 and 9 come first. Then "lx" (null), "ls" (the string "2") and the non-object
    // follow in the order received, since the sort is stable. The non-object yields a lane with an
    // empty id.
    EXPECT_EQ(lane_ids, (std::vector<std::string>{"la", "l1", "l3", "lA", "lx", "ls", ""}));
    EXPECT_EQ(snapshot["lanes"][0]["work_state"], "archived");
    EXPECT_EQ(snapshot["lanes"][3]["work_state"], "done"); // "Archive" is no archive type
    EXPECT_EQ(snapshot["lanes"][5]["position"], "2");
    EXPECT_EQ(snapshot["lanes"][6]["work_state"], "unmapped");
    EXPECT_EQ(snapshot["lanes"][6]["position"], nullptr);

    std::vector<std::string> card_ids;
    for (const auto& c : snapshot["cards"])
        card_ids.push_back(c["source_id"]);
    // The same rule for cards: -1, 2.0, 100, 200, then the string "1". Cards are ordered across
    // the board and not grouped by lane, which is why "c200" of the first review lane comes after
    // "c100".
    EXPECT_EQ(card_ids, (std::vector<std::string>{"cn", "cf", "c100", "c200", "cs"}));
    const json& floating = snapshot["cards"][1];
    EXPECT_EQ(floating["work_state"], "unmapped");
    EXPECT_EQ(floating["lane_name"], "");
    EXPECT_EQ(floating["lane_id"], "nowhere");
    EXPECT_TRUE(floating["position"].is_number_float()); // 2.0 stays 2.0
    EXPECT_TRUE(snapshot["cards"][2]["position"].is_number_integer());
    // "c100", "cs" and "cn" are all in "l3". The list "la" is also named "Ready", but its type
    // makes it archived.
    EXPECT_EQ(snapshot["states"]["ready_for_agent"], 3);
    EXPECT_EQ(snapshot["states"]["review_required"], 1);
    EXPECT_EQ(snapshot["states"]["unmapped"], 1);
    EXPECT_EQ(snapshot["counts"]["lanes"], 7);
    // The element that is no object is the unmapped lane; the unknown list of
    // "cf" adds nothing.
    EXPECT_EQ(snapshot["warnings"], json({"unmapped_lanes", "incomplete_card_contracts"}));
}

TEST(BoardSnapshot, ContractsFromLabelsAndChecks) {
    // Each card exercises one path: "both" repeated labels and a repeated card id, "safe" a gate
    // that needs no person, "rev" a blank description with a dangling label, "safe2" a label id
    // defined twice, and 99 an element that is not an object.
    const json reply = board({
        {"lists", {list("ready", "Ready", 1), list("review", "Review", 2)}},
        {"cards",
         {card("both", "ready", 1), card("safe", "ready", 2), card("rev", "review", 3, "   "),
          card("safe2", "review", 4), card("both", "ready", 5), 99}},
        {"labels",
         {{{"id", "L1"}, {"name", "Destructif"}},
          {{"id", "L2"}, {"name", "destructive"}},
          {{"id", "L3"}, {"name", "safe_to_execute"}},
          {{"name", "needs approval"}},
          {{"id", "L4"}, {"name", "stale"}},
          {{"id", "L4"}, {"name", "Public output"}}}},
        {"cardLabels",
         {{{"cardId", "both"}, {"labelId", "L2"}},
          {{"cardId", "both"}, {"labelId", "L1"}},
          {{"cardId", "both"}, {"labelId", "L2"}},
          {{"cardId", "safe"}, {"labelId", "L3"}},
          {{"cardId", "safe2"}, {"labelId", "L3"}},
          {{"cardId", "safe2"}, {"labelId", "L4"}},
          {{"cardId", "rev"}, {"labelId", "missing"}}}},
        {"taskLists",
         {{{"id", "T1"}, {"cardId", "both"}, {"name", "Critères d'acceptation"}},
          {{"id", "T2"}, {"cardId", "safe"}, {"name", "Checklist"}},
          {{"id", "T3"}, {"cardId", "rev"}, {"name", "DoD"}}}},
        {"tasks",
         {{{"taskListId", "T1"}, {"isCompleted", true}},
          {{"taskListId", "T1"}, {"isCompleted", "true"}},
          {{"taskListId", "T1"}},
          {{"taskListId", "T2"}, {"isCompleted", true}}}},
    });
    const json snapshot = snapshot_of(reply);
    const json& cards = snapshot["cards"];
    // Fatal, because the references below index up to cards[5].
    ASSERT_EQ(cards.size(), 6u);

    const json& both = cards[0];
    // Three links give two labels: the repeated L2 is dropped and the rest sorted by bytes. Both
    // names lead to one gate, so the boundaries below list it twice.
    EXPECT_EQ(both["labels"], json({"Destructif", "destructive"}));
    EXPECT_EQ(both["contract"]["permission_boundaries"], json({"destructive", "destructive"}));
    // All three tasks of T1 count towards the total, but only the JSON value true counts as
    // completed; the string "true" and the absent member do not.
    EXPECT_EQ(both["contract"]["acceptance_checks_total"], 3);
    EXPECT_EQ(both["contract"]["acceptance_checks_completed"], 1);
    EXPECT_EQ(both["contract"]["status"], "complete");
    EXPECT_EQ(both["contract"]["missing"], json::array());
    EXPECT_TRUE(both["contract"]["human_approval_required"]);
    EXPECT_FALSE(both["contract"]["execution_allowed"]);

    const json& safe = cards[1];
    EXPECT_EQ(safe["contract"]["permission_boundaries"], json({"safe_to_execute"}));
    // Its only task belongs to "Checklist", which is not an acceptance list, so even a completed
    // task gives no check.
    EXPECT_EQ(safe["contract"]["missing"], json({"acceptance_checks"}));
    EXPECT_FALSE(safe["contract"]["human_approval_required"]);

    const json& rev = cards[2];
    EXPECT_EQ(rev["labels"], json::array());
    EXPECT_FALSE(rev["contract"]["context_present"]);
    // The "DoD" list qualifies but holds no tasks, and the linked label does not exist, so all
    // three parts are missing, in this fixed order.
    EXPECT_EQ(rev["contract"]["missing"],
              json({"context", "acceptance_checks", "permission_boundary"}));
    EXPECT_TRUE(rev["contract"]["human_approval_required"]); // its lane asks it

    const json& safe2 = cards[3];
    // L4 is defined first as "stale" and then as "Public output"; the later name is the one used.
    EXPECT_EQ(safe2["labels"], json({"Public output", "safe_to_execute"}));
    // Approval has two causes here, the review lane and the public_output gate; safe_to_execute
    // does not cancel either.
    EXPECT_TRUE(safe2["contract"]["human_approval_required"]);

    // The second card with the same id: same checks, no labels.
    const json& again = cards[4];
    EXPECT_EQ(again["contract"]["acceptance_checks_total"], 3);
    EXPECT_EQ(again["labels"], json::array());
    EXPECT_EQ(again["contract"]["missing"], json({"permission_boundary"}));

    // A non-object card becomes one with empty members: no id after the prefix, not closed, no due
    // date. It sorts last for want of a position.
    const json& odd = cards[5];
    EXPECT_EQ(odd["source_key"], "planka:");
    EXPECT_EQ(odd["is_closed"], false);
    EXPECT_EQ(odd["due_date"], nullptr);

    // Sorted, with one entry per gate. "needs approval" is absent because that label has no id and
    // no card carries it.
    EXPECT_EQ(snapshot["detected_permission_labels"],
              json({"destructive", "public_output", "safe_to_execute"}));
    // Of the six cards, only the first "both" is complete.
    EXPECT_EQ(snapshot["counts"]["incomplete_contracts"], 5);
}

TEST(BoardSnapshot, CardMembersAreCopiedAsReceived) {
    json c = card("c", "l", 1);
    // A number is not taken for a boolean: 1 comes out as false, while true on the second card is
    // kept.
    c["isClosed"] = 1;
    c["dueDate"] = "2026-07-01T00:00:00.000Z";
    c["updatedAt"] = 2.0;
    json closed = card("d", "l", 2);
    closed["isClosed"] = true;
    const json snapshot = snapshot_of(board({{"cards", {c, closed}}, {"lists", {list("l", "x")}}}));
    EXPECT_EQ(snapshot["cards"][0]["is_closed"], false);
    EXPECT_EQ(snapshot["cards"][1]["is_closed"], true);
    EXPECT_EQ(snapshot["cards"][0]["due_date"], "2026-07-01T00:00:00.000Z");
    // Checked as text, because a JSON comparison treats 2 and 2.0 as equal. The comma after
    // "position":1 rules out 1.0.
    const std::string text = declared_json_text(ordered_json(snapshot["cards"][0]));
    EXPECT_NE(text.find("\"updated_at\":2.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"position\":1,"), std::string::npos) << text;
}

} // namespace
} // namespace kelvanor
