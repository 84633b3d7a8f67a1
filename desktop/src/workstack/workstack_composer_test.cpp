/*
 * Drives the composer through its public functions and checks plan content, blockers, refusals,
 * ids, request forms and member order. The helpers supply a valid card and a constant time, so a
 * test changes one thing and attributes the outcome to it. The two tables carry a name per case,
 * which the failure message prints. The last test reads fixture files under KELVANOR_SOURCE_DIR,
 * or under the working directory when that is unset.
 */
#include "workstack/workstack_composer.hpp"

#include "core/canonical_json.hpp"
#include "support/member_order.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack/workstack_document.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// A card as the board snapshot writes one: ready for an agent, contract
// complete, context stated present.
json ready_card() {
    // The spaces around the name are deliberate: the plan's title must come out trimmed. The lane,
    // the contract's status and its two last flags are not read by the composer.
    return json::parse(R"({
      "source_key": "planka:card-ready-1",
      "name": "  Construire le jeu v1 ",
      "work_state": "ready_for_agent",
      "lane": "Ready for Agent",
      "contract": {"status": "complete", "missing": [], "context_present": true,
                   "acceptance_checks_total": 3, "permission_boundaries": ["safe_to_execute"],
                   "human_approval_required": false, "execution_allowed": true}
    })");
}

// The members are filled by position, so the order here must follow the struct's declaration. The
// defaults leave context and priority absent rather than empty, and for the priority that matters:
// an empty text is refused.
CompileWorkCardRequest request_for(json card, std::optional<std::string> context = std::nullopt,
                                   std::optional<std::string> priority = std::nullopt) {
    return {"kelvanor.workstack_compile_request.v1", std::move(card), std::move(context),
            std::move(priority)};
}

std::uint64_t fixed_clock() {
    return 1767225600123;
}

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that gives
// one. A refused request yields null, so the caller's comparisons fail instead of reading a plan
// that is not there. The error text is taken only when the expectation fails.
json compiled(const CompileWorkCardRequest& request) {
    auto plan = compile_work_card_core(request, fixed_clock);
    EXPECT_TRUE(plan.has_value()) << plan.error();
    return plan ? *plan : json();
}

// The rest of the card stays valid, so a blocker found afterwards comes from the changed contract.
json with_contract(const std::function<void(json&)>& change) {
    json card = ready_card();
    change(card["contract"]);
    return card;
}

TEST(WorkCardComposer, AReadyCardGivesASealedPlanOnlyPlan) {
    const json plan = compiled(request_for(ready_card()));
    EXPECT_TRUE(validate_workstack_document(plan).has_value());
    EXPECT_EQ(plan["status"], "ready_for_human_review");
    EXPECT_EQ(plan["readiness"], json::parse(R"({"ready": true, "blockers": [],
                                                 "human_review_required": true})"));
    // Comparing the whole object also catches an additional member, which checks of single members
    // would let through.
    EXPECT_EQ(plan["objective"], json::parse(R"({
      "title": "Construire le jeu v1", "context_mode": "source_reference",
      "context_digest": null, "raw_context_included": false,
      "acceptance_checks_total": 3, "permission_boundaries": ["safe_to_execute"]})"));
    EXPECT_EQ(plan["source"], json::parse(R"({"type": "board_card",
      "source_key": "planka:card-ready-1", "adapter": "planka"})"));
    EXPECT_EQ(plan["created_at_ms"], fixed_clock());
    EXPECT_EQ(plan["budget"], json::parse(R"({"max_workers": 2, "max_attempts_per_stage": 1,
      "max_duration_seconds": 1800, "max_api_cost_eur": 0, "cloud_allowed": false})"));
    // The comparison above treats 0 and 0.0 as equal, so the integer type needs a check of its
    // own.
    EXPECT_TRUE(plan["budget"]["max_api_cost_eur"].is_number_integer());
    EXPECT_EQ(plan["routing"]["capability_weights_percent"],
              json::parse(R"({"quality": 25, "reliability": 25, "speed": 20, "cost": 15,
                              "privacy": 15})"));
    // ASSERT stops the test here on a wrong count, before the elements 0 and 4 are indexed.
    ASSERT_EQ(plan["stages"].size(), 5u);
    EXPECT_EQ(plan["stages"][0], json::parse(R"({"id": "scope", "role": "human_owner",
      "action": "confirm_scope", "enabled": true, "status": "required"})"));
    EXPECT_EQ(plan["stages"][4]["action"], "approve_merge_or_delivery");

    // The id is the seed's digest: source key, title, priority, context
    // digest and blockers, nothing else.
    const json seed = {{"source_key", "planka:card-ready-1"},
                       {"title", "Construire le jeu v1"},
                       {"priority", "balanced"},
                       {"context_digest", nullptr},
                       {"blockers", json::array()}};
    // The seed is rebuilt by hand so that a change to its members shows up here: it would give
    // existing cards new ids.
    EXPECT_EQ(plan["workstack_id"], "ws-" + canonical_document_digest(seed).substr(0, 24));
}

// Each case states the blockers in sorted order, as the plan lists them, along with the two
// contract values the plan repeats.
TEST(WorkCardComposer, BlockersFollowTheCardAndTheLocalContext) {
    struct Case {
        const char* name;
        json card;
        // "x" lifts the context blocker, while a text made of white space, U+00A0 and U+2028
        // included, trims to nothing and counts as none.
        std::optional<std::string> context;
        std::vector<std::string> blockers;
        // What the plan shows, not what the card held: 3.0 and 3e0 parse as floating-point
        // numbers, so like -1, 2.5 and "3" they are no count, and the plan shows 0.
        json acceptance_checks_total;
        // A text or a null is repeated as sent even though it blocks the plan; a missing member
        // becomes an empty array.
        json permission_boundaries;
    };
    const json safe = json::array({"safe_to_execute"});
    // With no work state and a contract that is a text, the four blockers the composer raises
    // itself appear together, and none comes from a `missing` list.
    auto missing_card = ready_card();
    missing_card.erase("work_state");
    missing_card["contract"] = "not an object";
    const Case cases[] = {
        {"context_absent",
         with_contract([](json& c) { c["context_present"] = false; }),
         std::nullopt,
         {"context"},
         3,
         safe},
        {"context_as_text",
         with_contract([](json& c) { c["context_present"] = "true"; }),
         std::nullopt,
         {"context"},
         3,
         safe},
        {"context_supplied",
         with_contract([](json& c) { c["context_present"] = false; }),
         "x",
         {},
         3,
         safe},
        {"blank_context_is_none",
         with_contract([](json& c) { c["context_present"] = false; }),
         " \n\t\u00a0\u2028",
         {"context"},
         3,
         safe},
        {"blocked_lane",
         [] {
             // The lambda runs on the spot because work_state lies outside the contract, which is
             // as far as with_contract reaches.
             json card = ready_card();
             card["work_state"] = "blocked";
             return card;
         }(),
         std::nullopt,
         {"card_not_ready_for_agent"},
         3,
         safe},
        {"card_lists_context_and_its_own",
         with_contract([](json& c) {
             // The 7 is skipped as no text, the second "review_owner" is dropped as a duplicate,
             // and the supplied notes lift "context", which leaves one code.
             c["missing"] = json::array({"context", "review_owner", 7, "review_owner"});
         }),
         "notes",
         {"review_owner"},
         3,
         safe},
        {"checks_zero",
         with_contract([](json& c) { c["acceptance_checks_total"] = 0; }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"checks_negative",
         with_contract([](json& c) { c["acceptance_checks_total"] = -1; }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"checks_fraction",
         with_contract([](json& c) { c["acceptance_checks_total"] = 2.5; }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"checks_three_point_zero",
         with_contract([](json& c) { c["acceptance_checks_total"] = json::parse("3.0"); }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"checks_exponent",
         with_contract([](json& c) { c["acceptance_checks_total"] = json::parse("3e0"); }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"checks_as_text",
         with_contract([](json& c) { c["acceptance_checks_total"] = "3"; }),
         std::nullopt,
         {"acceptance_checks"},
         0,
         safe},
        {"boundaries_text",
         with_contract([](json& c) { c["permission_boundaries"] = "safe_to_execute"; }),
         std::nullopt,
         {"permission_boundary"},
         3,
         "safe_to_execute"},
        {"boundaries_null",
         with_contract([](json& c) { c["permission_boundaries"] = nullptr; }),
         std::nullopt,
         {"permission_boundary"},
         3,
         nullptr},
        {"boundaries_empty",
         with_contract([](json& c) { c["permission_boundaries"] = json::array(); }),
         std::nullopt,
         {"permission_boundary"},
         3,
         json::array()},
        {"boundaries_missing",
         with_contract([](json& c) { c.erase("permission_boundaries"); }),
         std::nullopt,
         {"permission_boundary"},
         3,
         json::array()},
        {"no_contract_no_state",
         missing_card,
         std::nullopt,
         {"acceptance_checks", "card_not_ready_for_agent", "context", "permission_boundary"},
         0,
         json::array()},
    };
    for (const auto& c : cases) {
        // compiled() expects success, so each row also shows that blockers do not refuse the
        // request.
        const json plan = compiled(request_for(c.card, c.context));
        EXPECT_EQ(plan["readiness"]["blockers"], json(c.blockers)) << c.name;
        EXPECT_EQ(plan["readiness"]["ready"], c.blockers.empty()) << c.name;
        EXPECT_EQ(plan["status"], c.blockers.empty() ? "ready_for_human_review" : "blocked")
            << c.name;
        EXPECT_EQ(plan["objective"]["acceptance_checks_total"], c.acceptance_checks_total)
            << c.name;
        EXPECT_EQ(plan["objective"]["permission_boundaries"], c.permission_boundaries) << c.name;
        // A blocked plan is still a valid plan.
        EXPECT_TRUE(validate_workstack_document(plan).has_value()) << c.name;
    }
}

TEST(WorkCardComposer, TheContextLeavesOnlyAsTheDigestOfItsTrimmedStringLiteral) {
    const std::string secret = "mot-de-passe-du-client";
    const auto text = serialize_work_card_compile_result(
        compiled(request_for(ready_card(), " \n" + secret + "\u3000 ")));
    // The search covers the whole serialized result, so the context would be found in whichever
    // member it turned up.
    EXPECT_EQ(text.find(secret), std::string::npos);
    const json plan = json::parse(text)["plan"];
    EXPECT_EQ(plan["objective"]["context_mode"], "local_digest");
    // The quoted literal is hashed: "abc" with its two quotation marks.
    EXPECT_EQ(canonical_document_digest(json("abc")),
              "6cc43f858fbb763301637b5af970e2a46b46f461f27e5a0f41e009c59b827b25");
    // The expected digest is that of the bare text, which shows that the line break, the spaces
    // and U+3000 around it are trimmed before hashing.
    EXPECT_EQ(plan["objective"]["context_digest"], canonical_document_digest(json(secret)));

    // The limit applies after trimming: the first request holds 65540 bytes, of which 4 are white
    // space, and passes. One more letter makes 65537 and is refused.
    const std::string limit(65536, 'a');
    EXPECT_TRUE(
        compile_work_card_core(request_for(ready_card(), "\n " + limit + " \n"), fixed_clock)
            .has_value());
    EXPECT_EQ(compile_work_card_core(request_for(ready_card(), limit + "a"), fixed_clock).error(),
              "Contexte local trop volumineux.");
}

// Several cases carry more than one fault, and the expected message shows which check runs first.
// A change in the order of the checks breaks them even if each check still works.
TEST(WorkCardComposer, RefusesWithTheFirstFailingCheckInOrder) {
    const char* key = "Identite source de la carte invalide.";
    const char* title = "Objectif de la carte invalide.";
    const char* priority = "Priorite Workstack inconnue.";
    // Replaces one top-level member. A null stays in the card as a value, but reads as no text,
    // just as a missing member does.
    const auto card_with = [](const char* member, json value) {
        json card = ready_card();
        card[member] = std::move(value);
        return card;
    };
    struct Case {
        const char* name;
        CompileWorkCardRequest request;
        const char* message;
    };
    // The card is an array and the priority is unknown too, yet the message must be the schema's.
    CompileWorkCardRequest wrong_schema = request_for(json::array(), "", "Quality");
    wrong_schema.schema = "kelvanor.workstack_compile_request.v2";
    // The key cases hit the two character checks separately: U+00A0 is white space but no control,
    // U+0090 and DEL are controls but no white space, and U+0085 is both. "planka:" with 250
    // letters makes 257 bytes, one over the limit.
    const Case cases[] = {
        {"schema_first", wrong_schema, "Contrat Workstack Composer invalide."},
        {"card_array", request_for(json::array()), key},
        {"key_missing", request_for(card_with("source_key", nullptr)), key},
        {"space_after_colon", request_for(card_with("source_key", "planka: card")), key},
        {"nothing_before_colon", request_for(card_with("source_key", ":card")), key},
        {"nothing_after_colon", request_for(card_with("source_key", "planka:")), key},
        {"no_colon", request_for(card_with("source_key", "planka-card")), key},
        {"dot_in_adapter", request_for(card_with("source_key", "plan.ka:card")), key},
        {"next_line_anywhere", request_for(card_with("source_key", "planka:ca\u0085rd")), key},
        {"no_break_space", request_for(card_with("source_key", "planka:ca\u00a0rd")), key},
        {"c1_control", request_for(card_with("source_key", "planka:ca\u0090rd")), key},
        {"delete", request_for(card_with("source_key", "planka:ca\x7frd")), key},
        {"key_257_bytes", request_for(card_with("source_key", "planka:" + std::string(250, 'k'))),
         key},
        {"key_before_name", request_for([&] {
             // The key lacks a colon and the name is gone; the key's message wins.
             json card = card_with("source_key", "planka");
             card.erase("name");
             return card;
         }()),
         key},
        {"name_missing", request_for([] {
             json card = ready_card();
             card.erase("name");
             return card;
         }()),
         title},
        {"name_blank", request_for(card_with("name", " \u2003\n")), title},
        {"name_number", request_for(card_with("name", 12)), title},
        {"name_513_bytes", request_for(card_with("name", " " + std::string(513, 'n') + " ")),
         title},
        {"name_before_priority", request_for(card_with("name", ""), std::nullopt, "Quality"),
         title},
        {"priority_capital", request_for(ready_card(), std::nullopt, "Quality"), priority},
        {"priority_empty", request_for(ready_card(), std::nullopt, ""), priority},
        {"priority_padded", request_for(ready_card(), std::nullopt, " speed"), priority},
        {"priority_before_context", request_for(ready_card(), std::string(70000, 'c'), "QUALITY"),
         priority},
    };
    for (const auto& c : cases) {
        // The last case pairs an unknown priority with a context of 70000 bytes, and the priority
        // is the one reported.
        const auto plan = compile_work_card_core(c.request, fixed_clock);
        // ASSERT ends the test when a request is accepted by mistake, since there would be no
        // error to read below.
        ASSERT_FALSE(plan.has_value()) << c.name;
        EXPECT_EQ(plan.error(), c.message) << c.name;
    }

    // The limits themselves pass; a key may hold a second colon.
    json edge = card_with("source_key", "planka:" + std::string(249, 'k'));
    // The key above has 7 + 249 = 256 bytes and this name has 512, so both stand exactly at their
    // limits.
    edge["name"] = std::string(512, 'n');
    const json plan = compiled(request_for(edge));
    EXPECT_EQ(plan["objective"]["title"].get<std::string>().size(), 512u);
    EXPECT_EQ(compiled(request_for(card_with("source_key", "my_tool-2:a:b")))["source"]["adapter"],
              "my_tool-2");
}

TEST(WorkCardComposer, ThePriorityPicksItsWeightsAndEntersTheIdButTheClockDoesNot) {
    // No priority is given here, and the plan must still name "balanced" instead of leaving it
    // out.
    const json balanced = compiled(request_for(ready_card(), std::nullopt, std::nullopt));
    const json privacy = compiled(request_for(ready_card(), std::nullopt, "privacy"));
    const json speed = compiled(request_for(ready_card(), std::nullopt, "speed"));
    EXPECT_EQ(balanced["routing"]["priority"], "balanced");
    EXPECT_EQ(privacy["routing"]["capability_weights_percent"],
              json::parse(R"({"quality": 20, "reliability": 20, "speed": 10, "cost": 10,
                              "privacy": 40})"));
    // The priority moves the weights and leaves the budget alone.
    EXPECT_EQ(privacy["budget"], balanced["budget"]);
    EXPECT_NE(speed["workstack_id"], balanced["workstack_id"]);

    // The clock advances with each call, so the two plans are created at 101 and 102 and differ in
    // nothing else.
    std::uint64_t tick = 100;
    const auto later = compile_work_card_core(request_for(ready_card()), [&] { return ++tick; });
    const auto next = compile_work_card_core(request_for(ready_card()), [&] { return ++tick; });
    // Both results are checked before they are dereferenced.
    ASSERT_TRUE(later && next);
    EXPECT_EQ((*later)["workstack_id"], (*next)["workstack_id"]);
    // The integrity digest covers the creation time, so it changes where the id does not.
    EXPECT_NE((*later)["integrity"]["digest"], (*next)["integrity"]["digest"]);
}

TEST(WorkCardComposer, RequestReadsEitherFormAndTheResultKeepsItsOrder) {
    // In the form with names, a null context or priority reads as absent and an unknown member is
    // passed over.
    const auto by_name =
        CompileWorkCardRequest::from_value({{"schema", "kelvanor.workstack_compile_request.v1"},
                                            {"card", ready_card()},
                                            {"local_context", nullptr},
                                            {"priority", nullptr},
                                            {"unknown_member", 1}});
    ASSERT_TRUE(by_name.has_value()) << by_name.error();
    EXPECT_FALSE(by_name->priority.has_value());
    EXPECT_TRUE(compile_work_card_core(*by_name, fixed_clock).has_value());
    // In the array form the place decides: schema, card, local context, priority.
    const auto by_position = CompileWorkCardRequest::from_value(
        json::array({"kelvanor.workstack_compile_request.v1", ready_card(), "ctx", "cost"}));
    ASSERT_TRUE(by_position.has_value()) << by_position.error();
    EXPECT_EQ(by_position->priority, "cost");
    // The array must have all 4 elements although the last two are optional; an absent one has to
    // be sent as null.
    EXPECT_EQ(CompileWorkCardRequest::from_value(json::array({"s", ready_card(), nullptr})).error(),
              "invalid length 3, expected struct CompileWorkCardRequest with 4 elements");

    const std::string text =
        serialize_work_card_compile_result(compiled(request_for(ready_card())));
    // The order is read from the text, because parsing it into json would sort the members and
    // hide a mistake.
    EXPECT_EQ(test::member_order(text),
              (std::vector<std::string>{"schema", "contract_version", "compiler",
                                        "execution_started", "raw_context_returned", "plan"}));
    const auto plan_members = test::member_order(text, "/plan");
    EXPECT_TRUE(std::is_sorted(plan_members.begin(), plan_members.end()));
    // The composer writes 14 members and sealing adds `integrity`. A new member in the plan means
    // a new count here.
    EXPECT_EQ(plan_members.size(), 15u);
    const json result = json::parse(text);
    EXPECT_EQ(result["schema"], "kelvanor.workstack_compile_result.v1");
    EXPECT_EQ(result["compiler"], "kelvanor-workstack-composer-v0");
}

// The page's tests draw the composer panel from this compile result: it must
// stay what the composer makes of the fixture board's second card.
TEST(WorkCardComposer, ThePagesFixtureIsTheComposersOwnResult) {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    const std::filesystem::path folder =
        std::filesystem::path(root ? root : ".") / "desktop/tests/fixtures/workstack";
    const json board = json::parse(test::read_text_file(folder / "board_observer_result.json"));
    const json expected = json::parse(test::read_text_file(folder / "compile_result.json"));
    // The second card, the "privacy" priority and the time below all went into
    // compile_result.json, so changing one of them means changing that file as well.
    const json card = board["snapshot"]["cards"][1];
    const auto plan = compile_work_card_core(request_for(card, std::nullopt, "privacy"),
                                             [] { return std::uint64_t{1767225600500}; });
    ASSERT_TRUE(plan.has_value()) << plan.error();
    // Both sides are parsed, so member order and spacing do not count here; the order has its own
    // test above.
    EXPECT_EQ(json::parse(serialize_work_card_compile_result(*plan)), expected);
}

} // namespace
} // namespace kelvanor
