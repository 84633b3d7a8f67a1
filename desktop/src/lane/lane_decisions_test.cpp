/*
 * Exercises the check that precedes a native dialog, the approval and rejection steps that follow
 * it, the reading of both request documents and the ledger block of a reply. The lane tests run on
 * a lane held in memory: a fixture prepares a request, the check or step is called with its id and
 * plan digest, and the outcome is read back as a view, a stored copy or an error text. Time comes
 * from a counter the tests move by hand, so expiry can be tested to the millisecond. The error
 * texts are compared whole, which also fixes the order in which the checks run. An execution check
 * needs an approved request, so tests approve one first or force the state.
 */
#include "lane/lane_decisions.hpp"

#include "evidence/local_action_receipt.hpp"
#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

#include <cctype>

namespace kelvanor {
namespace {

using test::PreparedRequest;

// Changes the letter case only, so a digest keeps its length and its hex form but no longer
// matches byte for byte. The cast to unsigned char is needed because toupper is undefined for
// negative char values.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Carries the schema the approval step expects; tests that need a refusal spell the document out
// with another schema or digest instead.
ApproveLocalActionRequest approval_of(const PreparedRequest& prepared) {
    return {"kelvanor.local_action_approval.v1", prepared.id, prepared.plan_sha256};
}

// Without a reason the document holds none, which is not the same as an empty text: the step
// stores its default word for the first and keeps the second.
RejectLocalActionRequest rejection_of(const PreparedRequest& prepared,
                                      std::optional<std::string> reason = std::nullopt) {
    return {"kelvanor.local_action_rejection.v1", prepared.id, prepared.plan_sha256,
            std::move(reason)};
}

// A lane in memory with its clock in the test's hand.
class LaneDecisions : public ::testing::Test {
  protected:
    // The session has to be in place before a request can be prepared, and the ASSERT stops the
    // test here if the install fails.
    void SetUp() override { ASSERT_TRUE(state->install(test::lane_session()).has_value()); }

    // Goes through the same check for every kind, with the id and digest taken from the prepared
    // request, so a test varies one of them by building another PreparedRequest.
    Result<ConfirmDialog> check(const PreparedRequest& prepared, NativeDecisionKind kind) {
        return check_local_action_decision(*state, prepared.id, prepared.plan_sha256, kind);
    }
    // Folds acceptance and refusal into one string, so that a table row or a single EXPECT_EQ
    // covers both; an unexpected acceptance then shows up as "<accepted>" in the failure text.
    std::string refusal(const PreparedRequest& prepared, NativeDecisionKind kind) {
        auto dialog = check(prepared, kind);
        return dialog ? "<accepted>" : dialog.error();
    }
    // Converts the ordered view to plain json, so two views are compared by content and not by the
    // order of their keys.
    json view_of(const std::string& id) {
        return json(build_local_action_request_view(test::request_copy(*state, id)));
    }

    // Must stay declared before the lane state: the state's clock reads this member, and members
    // are destroyed in reverse order, so the counter outlives the fixture's hold on the lane. It
    // is atomic, so a read from another thread would be well defined.
    std::atomic<std::uint64_t> now{test::kLaneStart};
    std::shared_ptr<ActionLaneState> state =
        std::make_shared<ActionLaneState>([this] { return now.load(); });
};

// Compares the messages in full, because the user decides on this text alone: target lines, full
// plan digest, consequence of the decision and the note on the channel, with their blank lines.
// The three kinds of decision and both kinds of target are covered between the three dialogs.
TEST_F(LaneDecisions, DialogMessagesLayTheTargetOutLineByLine) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    auto dialog = check(bench, NativeDecisionKind::approval);
    ASSERT_TRUE(dialog.has_value()) << dialog.error();
    EXPECT_EQ(dialog->title, "Autorisation systeme Kelvanor");
    EXPECT_EQ(dialog->confirm_label, "Autoriser 2 min");
    EXPECT_EQ(dialog->cancel_label, "Annuler");
    EXPECT_EQ(dialog->message,
              "Benchmarker un modele installe\n\nModele : Qwen3:8b\nRuntime : Ollama "
              "Windows/Linux natif\n\nPlan SHA-256 :\n" +
                  bench.plan_sha256 +
                  "\n\nCe plan exact sera autorise pendant 2 minutes. Il ne sera pas encore "
                  "execute.\n\nCette decision est recue par une boite de dialogue du systeme, "
                  "hors de la page web.");

    // The export request shares the lane with the benchmark one; each dialog is looked up by its
    // own id. The digest expected here is computed from the fixture's report, so the message must
    // show the content that was frozen.
    const PreparedRequest report = test::prepare_export(*state);
    dialog = check(report, NativeDecisionKind::rejection);
    ASSERT_TRUE(dialog.has_value()) << dialog.error();
    EXPECT_EQ(dialog->title, "Refus systeme Kelvanor");
    EXPECT_EQ(dialog->confirm_label, "Refuser et revoquer");
    EXPECT_EQ(dialog->message,
              "Exporter le rapport fige\n\nFichier : rapport.md\nDestination : Telechargements / "
              "Kelvanor\nContenu SHA-256 : " +
                  sha256_hex(test::kLaneReport) + "\n\nPlan SHA-256 :\n" + report.plan_sha256 +
                  "\n\nLa demande sera refusee et toute capacite associee sera revoquee.\n\nCette "
                  "decision est recue par une boite de dialogue du systeme, hors de la page web.");

    const PreparedRequest wsl = test::prepare(*state, "kelvanor_prepare_benchmark",
                                              {{"model", "mistral:7b"}, {"runtime", "wsl"}});
    // An execution dialog exists only for an approved request, so the approval has to come first.
    // The kind passed in stands for the dialog the user accepted.
    ASSERT_TRUE(approve_local_action(*state, approval_of(wsl), NativeDecisionKind::approval));
    dialog = check(wsl, NativeDecisionKind::execution);
    ASSERT_TRUE(dialog.has_value()) << dialog.error();
    EXPECT_EQ(dialog->title, "Derniere confirmation systeme");
    EXPECT_EQ(dialog->confirm_label, "Executer maintenant");
    // Only the parts not yet covered are searched for: the WSL runtime line and the warning that
    // the capability is spent once.
    EXPECT_NE(dialog->message.find("\nRuntime : Ollama WSL\n"), std::string::npos);
    EXPECT_NE(dialog->message.find("\n\nLa capacite sera consommee une seule fois et l'action "
                                   "demarrera immediatement.\n\n"),
              std::string::npos);
}

// Where two checks would both refuse, the error text tells which one ran first. The rows cover the
// digest's form and value and the unknown id; the stopped and broken lane come after them, each
// tried with a good and a short digest.
TEST_F(LaneDecisions, TheCheckRefusesTheDigestBeforeTheLaneAndTheLaneBeforeTheRequest) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    // Taken before the refusals, to be compared with the view after them.
    const json before = view_of(bench.id);
    struct Row {
        std::string id;
        std::string digest;
        std::string error;
    };
    // The first two digests fail on form: one has 63 characters, the other has 64 but ends in "g",
    // which is not hexadecimal. The next two are well formed and fail only on comparison, so they
    // get the other text. The last row has the right digest but an id the lane does not know.
    const std::vector<Row> rows = {
        {bench.id, bench.plan_sha256.substr(1), "Empreinte de plan invalide."},
        {bench.id, std::string(63, 'a') + "g", "Empreinte de plan invalide."},
        {bench.id, upper(bench.plan_sha256), "Le plan affiche a ete modifie ou remplace."},
        {bench.id, std::string(64, 'a'), "Le plan affiche a ete modifie ou remplace."},
        {"larq-unknown", bench.plan_sha256, "Demande Action Lane introuvable."},
    };
    // These checks come before the one on the state, so all three kinds must give the same text
    // although the request is only awaiting a decision.
    for (const auto& row : rows)
        for (auto kind : {NativeDecisionKind::approval, NativeDecisionKind::execution,
                          NativeDecisionKind::rejection})
            EXPECT_EQ(refusal({row.id, row.digest}, kind), row.error) << row.digest;
    // Fifteen refused checks, five rows by three kinds, must leave the request's view as it was.
    EXPECT_EQ(view_of(bench.id), before);

    // With the lane stopped a valid digest reaches the lane check and gets its text, while a short
    // one is still refused for its form, which needs no lane.
    ASSERT_TRUE(state->stop());
    EXPECT_EQ(refusal(bench, NativeDecisionKind::approval), "Action Lane arretee.");
    EXPECT_EQ(refusal({bench.id, "short"}, NativeDecisionKind::approval),
              "Empreinte de plan invalide.");
    // A broken lane is reported as unavailable even though it was stopped before, so the two
    // conditions keep distinct texts and the broken one wins.
    state->mark_broken();
    EXPECT_EQ(refusal(bench, NativeDecisionKind::rejection), "Etat Action Lane indisponible.");
    EXPECT_EQ(refusal({bench.id, "short"}, NativeDecisionKind::rejection),
              "Empreinte de plan invalide.");
}

// Tries each of the listed states against each kind. Approval accepts one state, execution one,
// and rejection two, since a capability already granted can still be withdrawn.
TEST_F(LaneDecisions, EachKindDecidesOnlyItsOwnStates) {
    const std::vector<RequestState> states = {RequestState::awaiting_human, RequestState::approved,
                                              RequestState::rejected,       RequestState::cancelled,
                                              RequestState::expired,        RequestState::executing,
                                              RequestState::completed,      RequestState::failed};
    for (const RequestState s : states) {
        // A fresh request for each state, with the state written directly: going through the real
        // steps would need an execution for some of them. For the approved state the fixture's
        // helper also runs, with the test's clock.
        const PreparedRequest bench = test::prepare_benchmark(*state);
        test::change_request(*state, bench.id, [&](LocalActionRequest& request, auto&) {
            request.state = s;
            if (s == RequestState::approved)
                test::approve_request(request, now);
        });
        // The refusal ends in the state's name and a full stop, so for a rejected request the
        // approval text reads "Demande non approuvable dans l'etat rejected."
        const std::string name(request_state_name(s));
        const auto expect = [&](NativeDecisionKind kind, bool allowed, const std::string& text) {
            EXPECT_EQ(refusal(bench, kind), allowed ? "<accepted>" : text + name + ".") << name;
        };
        expect(NativeDecisionKind::approval, s == RequestState::awaiting_human,
               "Demande non approuvable dans l'etat ");
        expect(NativeDecisionKind::execution, s == RequestState::approved,
               "Demande non executable dans l'etat ");
        expect(NativeDecisionKind::rejection,
               s == RequestState::awaiting_human || s == RequestState::approved,
               "Demande non refusable dans l'etat ");
    }
}

// Damages one field of a stored plan per row and expects the check to refuse it with the text for
// that field. A dialog must never be shown with a target line left out or made up.
TEST_F(LaneDecisions, AnIncompleteTargetIsRefusedBeforeAnyDialog) {
    struct Row {
        std::string name;
        bool report;
        std::function<void(LocalActionRequest&)> change;
        std::string error;
    };
    // A value of the wrong type reads as a missing one: the number 8 as model gives the same text
    // as no model. An unknown runtime or destination is refused rather than shown as it stands.
    // The flag picks the export request for the rows on the report's fields.
    const std::vector<Row> rows = {
        {"no target", false, [](auto& r) { r.plan.erase("target"); }, "Cible d'action absente."},
        {"plan not an object", false, [](auto& r) { r.plan = json::array(); },
         "Cible d'action absente."},
        {"target not an object", false, [](auto& r) { r.plan["target"] = "qwen3"; },
         "Cible d'action absente."},
        {"no model", false, [](auto& r) { r.plan["target"].erase("model"); },
         "Modele du plan absent."},
        {"numeric model", false, [](auto& r) { r.plan["target"]["model"] = 8; },
         "Modele du plan absent."},
        {"unknown runtime", false, [](auto& r) { r.plan["target"]["runtime"] = "Native"; },
         "Runtime du plan invalide."},
        {"no runtime", false, [](auto& r) { r.plan["target"].erase("runtime"); },
         "Runtime du plan invalide."},
        {"unknown action", false, [](auto& r) { r.action = "delete_model"; },
         "Action locale non autorisee."},
        {"no file name", true, [](auto& r) { r.plan["target"]["filename"] = nullptr; },
         "Nom du rapport absent."},
        {"unknown destination", true, [](auto& r) { r.plan["target"]["destination"] = "desktop"; },
         "Destination export invalide."},
        {"short content digest", true,
         [](auto& r) { r.plan["target"]["content_sha256"] = std::string(63, 'a'); },
         "Empreinte du rapport invalide."},
    };
    for (const auto& row : rows) {
        const PreparedRequest prepared =
            row.report ? test::prepare_export(*state) : test::prepare_benchmark(*state);
        // Only the plan changes, not the stored digest, so the check passes the digest comparison
        // and reaches the target, which it examines last.
        test::change_request(*state, prepared.id,
                             [&](LocalActionRequest& request, auto&) { row.change(request); });
        EXPECT_EQ(refusal(prepared, NativeDecisionKind::approval), row.error) << row.name;
        // A refused target is no decision: the request goes on waiting for the user.
        EXPECT_EQ(test::request_copy(*state, prepared.id).state, RequestState::awaiting_human);
    }
}

TEST_F(LaneDecisions, ApprovalMintsABoundCapabilityAndShowsNoSecret) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    // Moves the clock away from the time the request was prepared, so the times checked below can
    // only come from the approval itself.
    now += 5;
    // A wrong schema or kind is refused only now, after the dialog.
    EXPECT_EQ(approve_local_action(
                  *state, {"kelvanor.local_action_rejection.v1", bench.id, bench.plan_sha256},
                  NativeDecisionKind::approval)
                  .error(),
              "Confirmation systeme d'autorisation requise.");
    // The schema is right this time, but the accepted dialog was the one for an execution; the
    // consent given in one dialog does not count for another decision.
    EXPECT_EQ(
        approve_local_action(*state, approval_of(bench), NativeDecisionKind::execution).error(),
        "Confirmation systeme d'autorisation requise.");
    // Neither refusal may have touched the request, otherwise the proper approval below would fail
    // on its state.
    EXPECT_EQ(test::request_copy(*state, bench.id).state, RequestState::awaiting_human);

    auto view = approve_local_action(*state, approval_of(bench), NativeDecisionKind::approval);
    ASSERT_TRUE(view.has_value()) << view.error();
    EXPECT_EQ((*view)["state"], "approved");
    // The two minutes run from the approval, not from the preparation: approved at start + 5, the
    // capability ends at start + 120005.
    EXPECT_EQ((*view)["capability_expires_at_ms"], test::kLaneStart + 5 + 120'000);
    EXPECT_EQ((*view)["capability_consumed"], false);
    EXPECT_EQ((*view)["human_decision"], "explicitly_approved_in_native_ui");
    EXPECT_EQ((*view)["decision_channel"], "os_native_dialog");
    EXPECT_EQ((*view)["execution_confirmation_channel"], "none");
    EXPECT_EQ((*view)["updated_at_ms"], test::kLaneStart + 5);

    const LocalActionRequest stored = test::request_copy(*state, bench.id);
    ASSERT_TRUE(stored.capability.has_value());
    const LocalActionCapability& capability = *stored.capability;
    // The length is the four characters of "cap-" plus 24 more.
    EXPECT_EQ(capability.capability_id.size(), 28u);
    EXPECT_TRUE(capability.capability_id.starts_with("cap-"));
    EXPECT_EQ(capability.secret_sha256.size(), 64u);
    EXPECT_EQ(capability.issued_at_ms, test::kLaneStart + 5);
    // The capability is tied to one plan, one session and one client. The execution step compares
    // these again before it spends it.
    EXPECT_EQ(capability.plan_sha256, bench.plan_sha256);
    EXPECT_EQ(capability.session_id, stored.session_id);
    EXPECT_EQ(capability.client_id, "codex-windows");
    // Searches the whole serialised view, so the capability's id and secret digest are found under
    // whatever key they might appear, not just under an expected one.
    const std::string text = view->dump();
    EXPECT_EQ(text.find(capability.secret_sha256), std::string::npos);
    EXPECT_EQ(text.find(capability.capability_id), std::string::npos);

    // The step checks the state before the digest.
    EXPECT_EQ(approve_local_action(
                  *state, {"kelvanor.local_action_approval.v1", bench.id, upper(bench.plan_sha256)},
                  NativeDecisionKind::approval)
                  .error(),
              "Demande non approuvable dans l'etat approved.");
}

// The last valid millisecond is the one before the expiry: 119999 ms after the approval the
// execution is accepted, at 120000 ms it is refused. No timer is involved; the check itself
// expires what is due before it looks at the state.
TEST_F(LaneDecisions, ACapabilityLapsesAtItsExpiryMillisecond) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    ASSERT_TRUE(approve_local_action(*state, approval_of(bench), NativeDecisionKind::approval));
    now += 120'000 - 1;
    EXPECT_EQ(refusal(bench, NativeDecisionKind::execution), "<accepted>");
    now += 1;
    EXPECT_EQ(refusal(bench, NativeDecisionKind::execution),
              "Demande non executable dans l'etat expired.");
    // A lapsed capability leaves nothing to revoke, so the request cannot be rejected afterwards
    // either.
    EXPECT_EQ(refusal(bench, NativeDecisionKind::rejection),
              "Demande non refusable dans l'etat expired.");
    EXPECT_EQ(view_of(bench.id)["human_decision"], "capability_expired");
}

// The limit is 160 characters, not bytes. Cutting at 160 bytes could split a two-byte letter and
// leave invalid UTF-8 in the view and the receipt.
TEST_F(LaneDecisions, RejectionCutsTheReasonAtWholeCharacters) {
    const std::string ascii159(159, 'a');
    const std::string accent = "\xC3\xA9"; // é, two bytes
    struct Row {
        std::string name;
        std::optional<std::string> reason;
        std::string stored;
    };
    // With the accent as character 160 the kept text has 161 bytes, and both bytes of the letter
    // stay. One character later it is dropped whole, leaving 160 ASCII letters. A text of exactly
    // 160 is kept, and an empty reason stays empty instead of turning into the default.
    const std::vector<Row> rows = {
        {"none", std::nullopt, "human_rejected"},
        {"empty", "", ""},
        {"accent at 160", ascii159 + accent + std::string(40, 'b'), ascii159 + accent},
        {"accent at 161", ascii159 + "c" + accent + std::string(39, 'b'), ascii159 + "c"},
        {"exactly 160", std::string(160, 'd'), std::string(160, 'd')},
    };
    for (const auto& row : rows) {
        // A rejection is final, so every row needs a request of its own.
        const PreparedRequest bench = test::prepare_benchmark(*state);
        auto rejected = reject_local_action(*state, rejection_of(bench, row.reason),
                                            NativeDecisionKind::rejection);
        ASSERT_TRUE(rejected.has_value()) << rejected.error();
        EXPECT_EQ(json(rejected->request["result"]),
                  (json{{"success", false}, {"reason", row.stored}}))
            << row.name;
        // The receipt must carry the same shortened reason as the view, not the text the client
        // sent.
        EXPECT_EQ(rejected->receipt["result"]["reason"], row.stored) << row.name;
    }
}

// Rejects after an approval: first with the wrong schema, which must leave the approval standing,
// then properly, which must drop the capability from the stored request, the view and the receipt.
TEST_F(LaneDecisions, RejectingAnApprovedRequestRevokesItsCapability) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    ASSERT_TRUE(approve_local_action(*state, approval_of(bench), NativeDecisionKind::approval));
    EXPECT_EQ(reject_local_action(
                  *state,
                  {"kelvanor.local_action_approval.v1", bench.id, bench.plan_sha256, std::nullopt},
                  NativeDecisionKind::rejection)
                  .error(),
              "Confirmation systeme de refus requise.");
    EXPECT_EQ(test::request_copy(*state, bench.id).state, RequestState::approved);

    // Separates the rejection from the approval, so the updated time below has to be the later
    // one, start + 7.
    now += 7;
    auto rejected = reject_local_action(*state, rejection_of(bench), NativeDecisionKind::rejection);
    ASSERT_TRUE(rejected.has_value()) << rejected.error();
    EXPECT_EQ(rejected->request["state"], "rejected");
    EXPECT_EQ(rejected->request["capability_expires_at_ms"], nullptr);
    EXPECT_EQ(rejected->request["human_decision"], "explicitly_rejected_in_native_ui");
    EXPECT_EQ(rejected->request["updated_at_ms"], test::kLaneStart + 7);
    // The capability is removed from the request, not just marked, which is why the view has null
    // for its expiry.
    EXPECT_FALSE(test::request_copy(*state, bench.id).capability.has_value());
    // The receipt states the position after the decision: a capability was minted earlier, yet
    // none is issued any more. It must still pass the receipt's own validation.
    EXPECT_EQ(rejected->receipt["capability"]["issued"], false);
    EXPECT_TRUE(validate_local_action_receipt(rejected->receipt));

    // Final: neither decision applies any more.
    EXPECT_EQ(
        reject_local_action(*state, rejection_of(bench), NativeDecisionKind::rejection).error(),
        "Demande non refusable dans l'etat rejected.");
    EXPECT_EQ(refusal(bench, NativeDecisionKind::approval),
              "Demande non approuvable dans l'etat rejected.");
}

// Both documents can come as an object with named fields or as an array in declared order. The
// expected texts are part of the contract, with the struct's name and its number of elements in
// them.
TEST(LaneDecisionDocuments, ReadAsObjectOrArrayWithTheReadersTexts) {
    struct Row {
        json value;
        bool rejection;
        std::string error;
    };
    const std::string digest(64, 'a');
    // An empty error means the document was read. As an array, a rejection needs all four
    // elements, with null for no reason, so the three that suffice for an approval are refused. A
    // field of the wrong type is named by its value, and an unknown key in an object is ignored.
    // Schema and digest are not judged here: "s" passes.
    const std::vector<Row> rows = {
        {json::array({"s", "id", digest}), false, ""},
        {json::array({"s", "id", digest, nullptr}), true, ""},
        {json::array({"s", "id", digest, "pourquoi"}), true, ""},
        {json::array({"s", "id"}), false,
         "invalid length 2, expected struct ApproveLocalActionRequest with 3 elements"},
        {json::array({"s", "id", digest}), true,
         "invalid length 3, expected struct RejectLocalActionRequest with 4 elements"},
        {json{{"schema", "s"}, {"request_id", "id"}}, false, "missing field `plan_sha256`"},
        {json{{"schema", "s"}, {"request_id", 5}, {"plan_sha256", digest}}, true,
         "invalid type: integer `5`, expected a string"},
        {json{{"schema", "s"}, {"request_id", "id"}, {"plan_sha256", digest}, {"reason", 3}}, true,
         "invalid type: integer `3`, expected a string"},
        {json("text"), true,
         "invalid type: string \"text\", expected struct RejectLocalActionRequest"},
        {json{{"schema", "s"}, {"request_id", "id"}, {"plan_sha256", digest}, {"extra", 1}}, false,
         ""},
    };
    for (const auto& row : rows) {
        // Both branches must yield the same type for the table, so each tests the result and reads
        // the error from a second call on the same value.
        const std::string error =
            row.rejection ? (RejectLocalActionRequest::from_value(row.value)
                                 ? ""
                                 : RejectLocalActionRequest::from_value(row.value).error())
                          : (ApproveLocalActionRequest::from_value(row.value)
                                 ? ""
                                 : ApproveLocalActionRequest::from_value(row.value).error());
        EXPECT_EQ(error, row.error) << row.value.dump();
    }
    EXPECT_EQ(RejectLocalActionRequest::from_value(json::array({"s", "id", digest, "x"}))->reason,
              "x");
}

// Three answers of the recorder: a complete one, one without "appended", which counts as false,
// and an error. The error's own text is replaced by a fixed code, so details of the ledger do not
// reach the page.
TEST(LaneDecisionLedgerBlock, AFailedRecordIsReportedButNotAFailure) {
    EXPECT_EQ(receipt_ledger_block(json{{"appended", true}, {"duplicate", false}}),
              (json{{"appended", true}, {"duplicate", false}, {"error", nullptr}}));
    EXPECT_EQ(receipt_ledger_block(json{{"duplicate", true}}),
              (json{{"appended", false}, {"duplicate", true}, {"error", nullptr}}));
    EXPECT_EQ(
        receipt_ledger_block(fail("Evidence Ledger illisible.")),
        (json{{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}}));
}

} // namespace
} // namespace kelvanor
