/*
 * Walks contributions through preview, approval, export and revocation, and checks the exact
 * refusal text at each step that can fail. The tests move the clock to the edges of the time
 * windows, break one file operation at a time, and then look at both the returned JSON and the
 * files on disk. After a failure they usually repeat the same call with the fault lifted, which
 * shows that the failed attempt used nothing up. The three fixture aliases only group the test
 * names; the set-up behind them is the same.
 */
#include "commons/commons_flow_fixture_test.hpp"

#include <set>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::kNow;

using CommonsPreviews = test::CommonsFlow;

// Both windows exclude their last millisecond: a preview made at kNow is refused at exactly kNow +
// 900'000, and an approval given at kNow + 1'000'000 is refused at exactly kNow + 1'120'000.
TEST_F(CommonsPreviews, FifteenMinutesToApproveAndTwoToExport) {
    const json view = prepare(request()).value()["request"];
    EXPECT_EQ(view["state"], "awaiting_human");
    EXPECT_EQ(view["expires_at_ms"], kNow + 900'000);

    clock_ = kNow + 900'000;
    const std::string stale = "Apercu Benchmark Commons expire, modifie ou deja utilise.";
    EXPECT_EQ(approve(view).error(), stale); // still held until something prunes
    // Asking for the status drops the expired preview, which is why the same approval now fails as
    // unknown instead of stale.
    EXPECT_TRUE(status().value()["prepared"].empty());
    EXPECT_EQ(approve(view).error(), "Apercu Benchmark Commons introuvable.");

    clock_ = kNow + 1'000'000;
    const json second = prepare(request()).value()["request"];
    // Neither this refusal nor the wrong digest below spends the preview: the approval further
    // down still succeeds.
    EXPECT_EQ(approve(second, false).error(), "Consentement Benchmark Commons incomplet.");
    json wrong_plan = second;
    // The plan digest is compared as written, so the same hex digits in upper case do not match.
    wrong_plan["plan_sha256"] = test::upper_case(second["plan_sha256"]);
    EXPECT_EQ(approve(wrong_plan).error(), stale);
    json spaced = second;
    // The request id, unlike the digest, is accepted with white space around it.
    spaced["request_id"] = "  " + second["request_id"].get<std::string>() + "\n";
    const json approved = approve(spaced).value();
    EXPECT_EQ(approved["state"], "approved");
    EXPECT_EQ(approved["approval_expires_at_ms"], kNow + 1'000'000 + 120'000);
    // An approval can be given once; repeating it reads the same as an expired preview.
    EXPECT_EQ(approve(second).error(), stale);

    // The second preview itself would last until kNow + 1'900'000, so what ends here is the
    // approval alone. The status call then drops the entry although its preview window is still
    // open.
    clock_ = kNow + 1'000'000 + 120'000;
    EXPECT_EQ(export_(second).error(),
              "Autorisation Benchmark Commons expiree, modifiee ou deja consommee.");
    EXPECT_TRUE(status().value()["prepared"].empty());
}

// Approved at kNow + 899'000, the request may be exported until kNow + 1'019'000. The export at
// kNow + 900'500 is past the preview's own limit of kNow + 900'000 and must still work.
TEST_F(CommonsPreviews, AnApprovalOutlivesThePreviewWindow) {
    const json view = prepare(request()).value()["request"];
    clock_ = kNow + 899'000;
    ASSERT_TRUE(approve(view));
    clock_ = kNow + 900'500; // the view already reads expired
    const json result = export_(view).value();
    EXPECT_EQ(result["request"]["state"], "exported");
    // Once the export is done the deadline is cleared, not left at its old value.
    EXPECT_EQ(result["request"]["approval_expires_at_ms"], nullptr);
}

TEST_F(CommonsPreviews, TheSeventeenthPrepareDropsTheOldest) {
    std::vector<std::string> ids;
    for (std::uint64_t i = 0; i < 17; ++i) {
        // Each preview gets its own creation time, so which one is oldest is never a tie. The
        // measurement time runs the other way, from kNow - 1000 down to kNow - 1016, so the order
        // checked below follows preparation and not measurement.
        clock_ = kNow + i;
        ids.push_back(
            prepare(request(kNow - 1000 - i)).value()["request"]["request_id"].get<std::string>());
    }
    const json prepared = status().value()["prepared"];
    ASSERT_EQ(prepared.size(), 16u);
    EXPECT_EQ(prepared.front()["request_id"], ids.back()); // newest first
    // Sixteen previews are kept; the one made at kNow itself is the one that had to go.
    for (const json& view : prepared)
        EXPECT_NE(view["request_id"], ids.front());
}

TEST_F(CommonsPreviews, RotationDropsPreviewsAndKeepsExports) {
    const json exported_once = exported(request());
    const std::string before = status().value()["registry"]["pseudonym"]["value"];
    // Another measurement time makes this a separate observation, not a duplicate of the one
    // already exported.
    ASSERT_TRUE(prepare(request(kNow - 90'000)));

    const RotatePseudonymRequest unconfirmed{"kelvanor.benchmark_commons.rotate_request.v1", false};
    EXPECT_EQ(rotate_benchmark_commons_pseudonym(app(), *state_, unconfirmed).error(),
              "Confirmation native requise pour changer le pseudonyme.");
    // The exported request still counts among the prepared ones, so the list holds it and the new
    // preview. The refused rotation removed neither.
    EXPECT_EQ(status().value()["prepared"].size(), 2u);

    // Moving the clock separates the new issue time from the first pseudonym's.
    clock_ = kNow + 50;
    const json rotated = rotate_benchmark_commons_pseudonym(
                             app(), *state_, {"kelvanor.benchmark_commons.rotate_request.v1", true})
                             .value();
    EXPECT_NE(rotated["pseudonym"]["value"], before);
    EXPECT_EQ(rotated["pseudonym"]["issued_at_ms"], kNow + 50);
    EXPECT_EQ(rotated["pseudonym"]["expires_at_ms"], kNow + 50 + kPseudonymLifetimeMs);
    const json after = status().value();
    EXPECT_TRUE(after["prepared"].empty());
    EXPECT_EQ(after["registry"]["pseudonym"], rotated["pseudonym"]);
    ASSERT_EQ(after["registry"]["exports"].size(), 1u);
    EXPECT_EQ(after["registry"]["exports"][0]["contribution_id"],
              exported_once["receipt"]["contribution_id"]);
    // The same measurement under the new pseudonym is another contribution,
    // but still the same observation: already exported.
    const json duplicate = prepare(request()).value();
    EXPECT_TRUE(duplicate["duplicate"].get<bool>());
    EXPECT_NE(duplicate["contribution"]["contribution_id"],
              duplicate["existing"]["contribution_id"]);
}

using CommonsExport = test::CommonsFlow;

// Breaks the export at successive points: the move of the finished file, the registry write that
// follows it, and the clean-up after that failed write. Each error must leave the approval usable.
TEST_F(CommonsExport, FailuresLeaveNoFileNoEntryAndTheApprovalStanding) {
    ASSERT_TRUE(status()); // the registry exists before the faults
    const json view = prepare(request()).value()["request"];
    ASSERT_TRUE(approve(view));
    const fs::path file =
        commons() / "exports" /
        ("kelvanor-benchmark-contribution-" + view["contribution_id"].get<std::string>() + ".json");
    const std::string registry_before = test::read_text_file(registry_path());

    fail_renames_ = true; // the final move of the new file fails
    EXPECT_EQ(export_(view).error(),
              "Finalisation de l'export Benchmark Commons impossible: Input/output error");
    fail_renames_ = false;
    EXPECT_FALSE(fs::exists(file));

    // A non-empty directory occupies the temporary path of the registry: it can neither be opened
    // as a file for writing nor deleted by a plain remove.
    fs::create_directories(registry_path().string() + ".tmp/blocker");
    EXPECT_EQ(export_(view).error(), "Ecriture temporaire Benchmark Commons impossible.");
    EXPECT_FALSE(fs::exists(file));
    // With the registry write still blocked, taking the new export back now fails as well, and the
    // message joins both causes with a semicolon. The exported file therefore stays, and the test
    // deletes it by hand before going on.
    fail_removals_ = true;
    EXPECT_EQ(export_(view).error(),
              "Ecriture temporaire Benchmark Commons impossible.; nettoyage de l'export incomplet "
              "impossible: Device or resource busy");
    fail_removals_ = false;
    fs::remove(file);
    fs::remove_all(registry_path().string() + ".tmp");
    EXPECT_EQ(test::read_text_file(registry_path()), registry_before);
    // Looks at the whole folder, so a leftover under a temporary name would be caught too.
    for (const auto& item : fs::directory_iterator(commons() / "exports"))
        ADD_FAILURE() << "left behind: " << item.path().filename();

    // Still approved: the retry goes through, once.
    const json result = export_(view).value();
    EXPECT_EQ(result["bytes_written"], fs::file_size(file));
    // Success consumes the approval, which the failures above did not.
    EXPECT_EQ(export_(view).error(),
              "Autorisation Benchmark Commons expiree, modifiee ou deja consommee.");
}

TEST_F(CommonsExport, NeverReplacesAFileAndRefusesASecondActiveExport) {
    const json view = prepare(request(kNow - 60'000, "downloads")).value()["request"];
    ASSERT_TRUE(approve(view));
    const fs::path file =
        downloads() / "Kelvanor" /
        ("kelvanor-benchmark-contribution-" + view["contribution_id"].get<std::string>() + ".json");
    // Stands for a user's file that happens to have the export's name; its content must survive
    // the refusal.
    test::write_text_file(file, "mine");
    EXPECT_EQ(export_(view).error(), "Un fichier Benchmark Commons portant ce nom existe deja.");
    EXPECT_EQ(test::read_text_file(file), "mine");
    fs::remove(file);
    // fs::exists follows links and reports a dangling one as absent, so this covers a name that is
    // taken although no file can be opened there. The target must not be created through the link
    // either.
    fs::create_symlink(temp_.root() / "elsewhere", file); // dangling
    EXPECT_EQ(export_(view).error(), "Un fichier Benchmark Commons portant ce nom existe deja.");
    EXPECT_FALSE(fs::exists(temp_.root() / "elsewhere"));
    fs::remove(file);
    ASSERT_TRUE(export_(view));

    // A second preview of the same observation, approved before the first
    // export, meets the registry's active entry.
    clock_ = kNow + 10;
    // prepare succeeds and reports the duplicate as a flag. The first export went to `downloads`
    // and this request names `app_data`, so another destination does not make it a new
    // observation.
    const json again = prepare(request(kNow - 60'000)).value();
    EXPECT_TRUE(again["duplicate"].get<bool>());
}

using CommonsRevoke = test::CommonsFlow;

// A revocation touches the exported file, a revocation file and the registry. When one step fails,
// the export must hold its old bytes, no revocation file may remain and the registry must still
// show the export as active.
TEST_F(CommonsRevoke, FailuresBringTheExportedFileBack) {
    const json result = exported(request());
    const fs::path file = commons() / "exports" / result["filename"].get<std::string>();
    const std::string content = test::read_text_file(file);
    const fs::path revocation = commons() / "revocations" /
                                ("kelvanor-benchmark-revocation-" +
                                 result["receipt"]["contribution_id"].get<std::string>() + ".json");

    // Only files in `exports` resist removal, so taking back a revocation file would still work
    // during this fault.
    fail_removals_ = true;
    EXPECT_EQ(revoke(result).error(),
              "Suppression du fichier de contribution impossible: Device or resource busy");
    fail_removals_ = false;
    EXPECT_EQ(test::read_text_file(file), content);
    EXPECT_FALSE(fs::exists(revocation));

    fs::create_directories(registry_path().string() + ".tmp/blocker");
    EXPECT_EQ(revoke(result).error(), "Ecriture temporaire Benchmark Commons impossible.");
    EXPECT_EQ(test::read_text_file(file), content);
    EXPECT_FALSE(fs::exists(revocation));
    // Read from disk and not through the status call, to see what was really saved.
    EXPECT_EQ(registry_on_disk()["exports"][0]["revoked_at_ms"], nullptr);
    fs::remove_all(registry_path().string() + ".tmp");

    const json revoked = revoke(result).value();
    EXPECT_TRUE(revoked["file_deleted"].get<bool>());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(revocation));
}

// Neither a missing export nor a revocation file already in place stops a revocation: the first is
// reported as `file_deleted` false, the second keeps its content, and the registry entry still
// receives the receipt.
TEST_F(CommonsRevoke, AFileTheUserRemovedAndAnExistingRevocationFile) {
    const json result = exported(request());
    fs::remove(commons() / "exports" / result["filename"].get<std::string>());
    const fs::path revocation = commons() / "revocations" /
                                ("kelvanor-benchmark-revocation-" +
                                 result["receipt"]["contribution_id"].get<std::string>() + ".json");
    test::write_text_file(revocation, "kept");
    json spaced = result["receipt"];
    // Blanks around the id are dropped, and the receipt checked below carries the clean form.
    spaced["contribution_id"] = " " + spaced["contribution_id"].get<std::string>() + " ";
    const json revoked = revoke(spaced).value();
    EXPECT_FALSE(revoked["file_deleted"].get<bool>());
    EXPECT_FALSE(revoked["receipt"]["file"]["deleted"].get<bool>());
    EXPECT_EQ(revoked["receipt"]["contribution_id"], result["receipt"]["contribution_id"]);
    EXPECT_EQ(test::read_text_file(revocation), "kept");
    const json entry = registry_on_disk()["exports"][0];
    EXPECT_EQ(entry["revoked_at_ms"], kNow);
    EXPECT_EQ(entry["revocation_receipt"], revoked["receipt"]);
}

TEST_F(CommonsRevoke, RequestChecks) {
    const json result = exported(request());
    const std::string id = result["receipt"]["contribution_id"];
    const std::string digest = result["receipt"]["document_sha256"];
    const std::string upper = test::upper_case(digest);
    struct Case {
        RevokeContributionRequest request;
        std::string expected;
    };
    const std::string schema = "kelvanor.benchmark_commons.revoke_request.v1";
    // A wrong schema reads the same as a missing confirmation. The digest's shape comes next: 63
    // characters, a leading blank or a `g` make it invalid. Upper-case hex passes that check but
    // then finds no export, because the lookup compares the text exactly.
    const Case cases[] = {
        {{schema, id, digest, false}, "Confirmation native de revocation requise."},
        {{"kelvanor.benchmark_commons.revoke_request.v2", id, digest, true},
         "Confirmation native de revocation requise."},
        {{schema, id, digest.substr(1), true}, "Empreinte de contribution invalide."},
        {{schema, id, " " + digest.substr(1), true}, "Empreinte de contribution invalide."},
        {{schema, id, std::string(63, 'a') + "g", true}, "Empreinte de contribution invalide."},
        {{schema, id, upper, true}, "Contribution exportee introuvable."},
        {{schema, id, std::string(64, 'a'), true}, "Contribution exportee introuvable."},
    };
    for (const auto& c : cases) {
        const auto outcome = revoke_commons_export(app(), *state_, c.request, ops_);
        // An unexpected success becomes the text `ok`, so it shows up as a readable mismatch.
        EXPECT_EQ(outcome ? std::string("ok") : outcome.error(), c.expected);
    }
    // Marks the id as if a network withdrawal were under way. The star unwraps with_lock's own
    // result, so the assertion is about begin_network_operation.
    ASSERT_TRUE(*state_->with_lock([&](CommonsWork& w) { return begin_network_operation(w, id); }));
    EXPECT_EQ(revoke(result).error(), "Une operation reseau Benchmark Commons est en cours.");
}

} // namespace
} // namespace kelvanor
