#include "evidence/evidence_ledger.hpp"

#include "evidence/evidence_verification.hpp"
#include "evidence/ledger_fixtures_test.hpp"
#include "evidence/local_action_fixtures_test.hpp"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::board_source;
using test::read_text_file;

AppendEvidenceRequest board_request(std::uint64_t cards,
                                    std::string event_type = "board_observed") {
    return {std::string(kEvidenceAppendRequestSchema), std::move(event_type), board_source(cards)};
}

// The append's reply, written from the texts the tip keeps, is the bytes a
// dump of the result around the ledger now in the file gives.
void expect_reply_of_file(const std::string& reply, bool appended, const fs::path& file) {
    EXPECT_EQ(reply, evidence_append_result(appended, json::parse(read_text_file(file))).dump());
}

// Commands against a temporary folder, with their own lock, arms and clock
// so that a poisoned lock or a fake arm stays inside one test.
class EvidenceLedgerCommands : public ::testing::Test {
  protected:
    EvidenceLedgerCommands() {
        env_ = {&lock_, &arms_, [this] { return ++clock_; }};
        arms_.install("workstack_compiled",
                      [](const json&) -> Result<json> { throw std::runtime_error("fault"); });
    }
    fs::path main_file() const { return temp_.app_data() / "evidence-ledger-v1.json"; }

    test::TempAppDir temp_;
    AppHandle app_{temp_.app_data(), nullptr, nullptr};
    PoisoningLock<VerifiedEvidenceTip> lock_;
    EvidenceClaimsArms arms_;
    std::uint64_t clock_ = 1000;
    EvidenceLedgerEnv env_;
};

TEST_F(EvidenceLedgerCommands, ReadAppendDuplicateAndClear) {
    auto fresh = get_evidence_ledger(app_, env_);
    ASSERT_TRUE(fresh.has_value()) << fresh.error();
    EXPECT_TRUE((*fresh)["ledger_id"].is_null());
    auto fresh_text = get_evidence_ledger_text(app_, env_);
    ASSERT_TRUE(fresh_text.has_value()) << fresh_text.error();
    EXPECT_TRUE(json::parse(*fresh_text)["ledger_id"].is_null());
    EXPECT_FALSE(fs::exists(main_file()));

    auto first_reply = append_evidence_entry(app_, board_request(1, " board_observed\n"), env_);
    ASSERT_TRUE(first_reply.has_value()) << first_reply.error();
    expect_reply_of_file(*first_reply, true, main_file());
    const json first = json::parse(*first_reply);
    EXPECT_EQ(first["schema"], kEvidenceAppendResultSchema);
    EXPECT_EQ(first["contract_version"], kEvidenceContractVersion);
    EXPECT_EQ(first["appended"], true);
    EXPECT_EQ(first["duplicate"], false);
    EXPECT_EQ(first["ledger"]["entries"][0]["event_type"], "board_observed");
    EXPECT_EQ(json::parse(read_text_file(main_file())), first["ledger"]);

    const std::string text = read_text_file(main_file());
    const auto written_at = fs::last_write_time(main_file());
    auto again_reply = append_evidence_entry(app_, board_request(1), env_);
    ASSERT_TRUE(again_reply.has_value()) << again_reply.error();
    expect_reply_of_file(*again_reply, false, main_file());
    const json again = json::parse(*again_reply);
    EXPECT_EQ(again["appended"], false);
    EXPECT_EQ(again["duplicate"], true);
    EXPECT_EQ(again["ledger"], first["ledger"]);
    EXPECT_EQ(read_text_file(main_file()), text);
    EXPECT_EQ(fs::last_write_time(main_file()), written_at);

    auto cleared = clear_evidence_ledger(app_, env_);
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_TRUE((*cleared)["entries"].empty());
    EXPECT_FALSE(fs::exists(main_file()));
    EXPECT_TRUE((*get_evidence_ledger(app_, env_))["ledger_id"].is_null());

    auto rebuilt = append_evidence_entry(app_, board_request(1), env_);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_NE(json::parse(*rebuilt)["ledger"]["ledger_id"], first["ledger"]["ledger_id"]);
}

TEST_F(EvidenceLedgerCommands, RequestsThePageMayNotMake) {
    AppendEvidenceRequest padded_schema = board_request(1);
    padded_schema.schema = " " + padded_schema.schema;
    EXPECT_EQ(append_evidence_entry(app_, padded_schema, env_).error(),
              "Contrat d'ajout Evidence Ledger invalide.");
    EXPECT_FALSE(fs::exists(temp_.app_data()));

    for (const char* receipt_type :
         {"local_action_decision_recorded", "local_action_execution_recorded",
          " benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded"})
        EXPECT_EQ(append_evidence_entry(app_, board_request(1, receipt_type), env_).error(),
                  "Ce type de preuve est enregistre uniquement par l'application.")
            << receipt_type;
    EXPECT_FALSE(fs::exists(main_file()));

    // The recorders' road accepts the receipt types.
    auto recorded = record_evidence_receipt(app_, "local_action_decision_recorded",
                                            test::rejection_receipt(), env_);
    ASSERT_TRUE(recorded.has_value()) << recorded.error();
    EXPECT_EQ((*recorded)["appended"], true);
}

TEST_F(EvidenceLedgerCommands, FailedSaveKeepsThePreviousFile) {
    auto first = append_evidence_entry(app_, board_request(1), env_);
    ASSERT_TRUE(first.has_value());
    const json first_ledger = json::parse(*first)["ledger"];
    // A folder where the temporary file goes makes the write fail, for root too.
    fs::create_directories(temp_.app_data() / "evidence-ledger-v1.json.tmp" / "inside");
    auto second = append_evidence_entry(app_, board_request(2), env_);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().starts_with("Ecriture temporaire Evidence Ledger impossible: "))
        << second.error();
    EXPECT_EQ(*get_evidence_ledger(app_, env_), first_ledger);
}

// The append starts from the ledger it last wrote while the file shows the
// same stamp. A file changed under it, however it was changed, is read and
// checked whole: a tampered one refuses like a fresh load would, and the same
// bytes put back in place pass as the untouched file does.
TEST_F(EvidenceLedgerCommands, TipStandsOnlyForTheFileItWasTakenFrom) {
    // One hex digit of the first entry's source digest, changed in the text.
    const auto tampered = [](std::string text) {
        const std::string key = "\"source_document_sha256\": \"";
        const std::size_t at = text.find(key) + key.size();
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    const auto same = [](std::string text) { return text; };
    const auto in_place = [](const fs::path& path, const std::string& text) {
        // Same file, same length: only the change time tells.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        ::close(fd);
    };
    const auto replaced = [](const fs::path& path, const std::string& text) {
        const fs::path other = path.string() + ".other";
        test::write_text_file(other, text);
        fs::rename(other, path);
    };
    struct Case {
        const char* name;
        std::function<std::string(std::string)> content;
        std::function<void(const fs::path&, const std::string&)> put;
        bool accepted;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr, true},
        {"same bytes rewritten in place", same, in_place, true},
        {"same bytes in a new file", same, replaced, true},
        {"digit changed in place", tampered, in_place, false},
        {"digit changed in a new file", tampered, replaced, false},
    };
    std::uint64_t cards = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clear_evidence_ledger(app_, env_).has_value());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(append_evidence_entry(app_, board_request(++cards), env_).has_value());
        const std::string before = read_text_file(main_file());
        if (c.put)
            c.put(main_file(), c.content(before));
        const std::string on_disk = read_text_file(main_file());

        // The page's read: from the tip's text when it stands, else from the
        // file read whole; the bytes a dump of the file's ledger gives.
        auto read = get_evidence_ledger_text(app_, env_);
        auto appended = append_evidence_entry(app_, board_request(++cards), env_);
        EXPECT_EQ(read.has_value(), c.accepted);
        EXPECT_EQ(appended.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(*read, json::parse(on_disk).dump());
            const json ledger = json::parse(*appended)["ledger"];
            EXPECT_EQ(ledger["entries"].size(), 4u);
            // Sealed and laid out from what the tip held, the ledger is what
            // a whole seal and a whole write give, and so is its reply.
            EXPECT_TRUE(check_evidence_ledger_contract(ledger).has_value());
            EXPECT_EQ(read_text_file(main_file()), ledger.dump(2));
            expect_reply_of_file(*appended, true, main_file());
        } else {
            EXPECT_EQ(read_text_file(main_file()), on_disk);
        }
    }
}

TEST_F(EvidenceLedgerCommands, FaultPoisonsTheLockButBadInputDoesNot) {
    auto refused = append_evidence_entry(
        app_, {std::string(kEvidenceAppendRequestSchema), "board_observed", json{{"x", 1}}}, env_);
    EXPECT_EQ(refused.error(), "Preuve Board Observer non conforme.");
    EXPECT_FALSE(lock_.broken());

    // An arm that throws stands for a real fault inside the guarded section.
    auto faulted = append_evidence_entry(app_, board_request(1, "workstack_compiled"), env_);
    EXPECT_EQ(faulted.error(), "Verrou Evidence Ledger indisponible.");
    EXPECT_TRUE(lock_.broken());

    const std::string unavailable = "Verrou Evidence Ledger indisponible.";
    EXPECT_EQ(append_evidence_entry(app_, board_request(1), env_).error(), unavailable);
    EXPECT_EQ(get_evidence_ledger(app_, env_).error(), unavailable);
    EXPECT_EQ(clear_evidence_ledger(app_, env_).error(), unavailable);
    EXPECT_EQ(record_evidence_receipt(app_, "local_action_decision_recorded", json(), env_).error(),
              unavailable);
    AppendEvidenceRequest bad_schema = board_request(1);
    bad_schema.schema = "x";
    EXPECT_EQ(append_evidence_entry(app_, bad_schema, env_).error(),
              "Contrat d'ajout Evidence Ledger invalide.");
}

// One ledger state shared by both writers and the file lock, as the program
// uses them.
TEST(EvidenceLedgerConcurrency, TwoThreadsLoseNothing) {
    test::TempAppDir temp;
    const AppHandle app{temp.app_data(), nullptr, nullptr};
    EvidenceLedgerState ledger_state;
    constexpr int kEach = 15;
    auto writer = [&](int offset) {
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(append_evidence_entry(app, board_request(offset + i), ledger_state.env())
                            .has_value());
    };
    std::thread a(writer, 0), b(writer, 1000);
    a.join();
    b.join();
    auto ledger = get_evidence_ledger(app, ledger_state.env());
    ASSERT_TRUE(ledger.has_value()) << ledger.error();
    EXPECT_EQ((*ledger)["entries"].size(), 2u * kEach);
    EXPECT_TRUE(check_evidence_ledger_contract(*ledger).has_value());
}

TEST(EvidenceLedgerConcurrency, TwoProcessesLoseNothing) {
    test::TempAppDir temp;
    const AppHandle app{temp.app_data(), nullptr, nullptr};
    EvidenceLedgerState ledger_state;
    constexpr int kEach = 12;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int failures = 0;
            for (int i = 0; i < kEach; ++i)
                failures +=
                    append_evidence_entry(app, board_request(c * 1000 + i), ledger_state.env()) ? 0
                                                                                                : 1;
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto ledger = get_evidence_ledger(app, ledger_state.env());
    ASSERT_TRUE(ledger.has_value()) << ledger.error();
    EXPECT_EQ((*ledger)["entries"].size(), 2u * kEach);
    EXPECT_TRUE(check_evidence_ledger_contract(*ledger).has_value());
}

} // namespace
} // namespace kelvanor
