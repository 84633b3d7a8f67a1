/*
 * Exercises the document's builder, validator, record reader and two text parsers on in-memory
 * values, with no browser or process started. The helpers supply a fixed isolation reference,
 * canary success and time, so a test varies only what it is about. Tables of cases pin the order
 * of the text matches and the exact error of each refusal. Documents come from the real builder
 * and have therefore passed sealing and validation before a test alters them.
 */
#include "tolvenar/tolvenar_runtime_result.hpp"

#include "core/canonical_json.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

// Sixty-four hexadecimal digits, the length of a SHA-256 digest, because the validator checks the
// form of isolation_ref's digest. No document has to hash to it.
const std::string kIsolationDigest(64, 'a');

IsolationReference isolation() {
    return {"kelvanor.tolvenar_isolation_probe_result.v1", kIsolationDigest, "linux-bwrap-native",
            "linux", "linux_native"};
}

// Both parameters are json and not plain types, so a test can pass null, a wrong spelling or a
// floating-point number in their place.
json canary_success(json duration = 412, json origin = "system") {
    return {{"browser_family", "chromium"},
            {"browser_origin", std::move(origin)},
            {"duration_ms", std::move(duration)},
            {"network_namespace_enforced", true}};
}

// Passing a success object or a fail(...) value selects the passed or failed branch. The default
// tooling has no tools, so a failed document from it carries the mode manual and a null command.
Result<json> build(const Result<json>& canary, InstallerTooling tooling = {}) {
    return build_runtime_probe_result(isolation(), tooling, canary, 1'700'000'000'000);
}

// Pins the values that the ready state forces together: no blocker, mode none, a null command, and
// no need for network or administrator.
TEST(TolvenarRuntimeResult, ABrowserThatStartedIsReadyWithNothingToInstall) {
    auto doc = build(canary_success());
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ((*doc)["readiness"]["blockers"], json::array());
    EXPECT_EQ((*doc)["readiness"]["runtime_ready"], true);
    EXPECT_EQ((*doc)["guidance"]["mode"], "none");
    EXPECT_TRUE((*doc)["guidance"]["command"].is_null());
    EXPECT_EQ((*doc)["guidance"]["network_required_if_run"], false);
    EXPECT_EQ((*doc)["guidance"]["administrator_may_be_required"], false);
    EXPECT_EQ((*doc)["security"]["browser_launch_canary_succeeded"], true);
    EXPECT_EQ((*doc)["requirements"]["chromium"]["origin"], "system");
    EXPECT_EQ((*doc)["requirements"]["chromium"]["duration_ms"], 412);
    EXPECT_EQ((*doc)["selected_backend"], "linux-bwrap-native");
    EXPECT_EQ((*doc)["host_environment"], "linux");
    EXPECT_EQ((*doc)["target_environment"], "linux_native");
    EXPECT_TRUE(validate_runtime_probe_result(*doc).has_value());
}

// The builder takes these successes without complaint and its closing validation refuses them, so
// the expected error is the validator's.
TEST(TolvenarRuntimeResult, ASuccessThatDoesNotFitTheFormatIsMisleading) {
    // One flaw in each case: 0 is below the minimum of 1, System differs from system in case, null
    // is no origin, and 412.0 is a floating-point value that does not count as a whole number and
    // falls back to 0.
    for (const json& success : {canary_success(0), canary_success(412, "System"),
                                canary_success(412, nullptr), canary_success(412.0)}) {
        auto doc = build(success);
        ASSERT_FALSE(doc.has_value()) << success.dump();
        EXPECT_EQ(doc.error(), "Résultat du préflight Chromium trompeur.");
    }
}

// The second text ends in "timeout" on purpose: it proves that the missing-tool phrases are tried
// first. The fourth has "interrompue" without "timeout", so it depends on the shorter stem alone.
// The upper-case texts need the lowering step, and the last two match no phrase and reach the
// fallback code.
TEST(TolvenarRuntimeResult, FailureTextsChooseOneBlocker) {
    const std::pair<const char*, const char*> cases[] = {
        {"Chromium headless manque dans Linux/WSL. Installe Chromium dans ce runtime avant "
         "d'executer le code Tolvenar.",
         "chromium_runtime_missing"},
        {"Bubblewrap manque dans Linux/WSL. Le code candidat ne sera pas execute sans isolation "
         "validee. timeout",
         "bubblewrap_missing"},
        {"Le preflight Tolvenar interrompu par le timeout.", "chromium_probe_timed_out"},
        {"Lecture stdout preflight du navigateur Tolvenar interrompue.",
         "chromium_probe_timed_out"},
        {"LE PREFLIGHT TOLVENAR INTERROMPU PAR LE TIMEOUT.", "chromium_probe_timed_out"},
        {"CHROMIUM HEADLESS MANQUE", "chromium_runtime_missing"},
        {"Le preflight Tolvenar a refuse le navigateur isole: browser_error=x",
         "chromium_launch_canary_failed"},
        {"Ecriture de la preuve navigateur impossible: Permission denied",
         "chromium_launch_canary_failed"},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(runtime_probe_blocker(text), code) << text;
        // The same text goes through the whole builder as well, which shows that the code chosen
        // is the one the document carries.
        auto doc = build(fail(std::string(text)));
        ASSERT_TRUE(doc.has_value()) << doc.error();
        EXPECT_EQ((*doc)["readiness"]["blockers"], json::array({code}));
        EXPECT_TRUE((*doc)["requirements"]["chromium"]["origin"].is_null());
        EXPECT_EQ((*doc)["requirements"]["chromium"]["duration_ms"], 0);
        // Holds for the bubblewrap_missing text too, since the builder writes this field as a
        // constant.
        EXPECT_EQ((*doc)["requirements"]["bubblewrap"]["ready"], true);
        // The failure text itself goes nowhere in the document.
        EXPECT_EQ(doc->dump().find(text), std::string::npos);
    }
}

// Covers the four combinations of the two flags. The first row has both tools and expects the
// Python command, which fixes the preference.
TEST(TolvenarRuntimeResult, GuidanceFollowsTheToolsAndNeverTheBlocker) {
    struct Case {
        bool npx;
        bool python;
        const char* mode;
        json command;
    };
    const Case cases[] = {
        {true, true, "copy_command", "python3 -m playwright install --with-deps chromium"},
        {false, true, "copy_command", "python3 -m playwright install --with-deps chromium"},
        {true, false, "copy_command", "npx --yes playwright install --with-deps chromium"},
        {false, false, "manual", nullptr},
    };
    for (const Case& c : cases) {
        // Two failures with different blockers must give identical guidance for the same tools.
        for (const char* failure : {"Bubblewrap manque dans Linux/WSL.", "autre"}) {
            auto doc = build(fail(std::string(failure)), {c.npx, c.python, "debian"});
            ASSERT_TRUE(doc.has_value()) << doc.error();
            EXPECT_EQ((*doc)["guidance"]["mode"], c.mode);
            EXPECT_EQ((*doc)["guidance"]["command"], c.command);
            EXPECT_EQ((*doc)["guidance"]["network_required_if_run"], true);
            EXPECT_EQ((*doc)["guidance"]["administrator_may_be_required"], true);
            EXPECT_EQ((*doc)["requirements"]["installer_tooling"]["distro_id"], "debian");
        }
    }
}

// Starts from a valid document, makes one change and expects one exact error text. Cases without
// resealing show which check speaks first: missing blockers are reported before the stale digest,
// while a changed title breaks no rule and reaches the digest check.
TEST(TolvenarRuntimeResult, TheCheckRefusesEveryMisleadingChange) {
    struct Case {
        const char* name;
        bool ready;
        std::function<void(json&)> change;
        bool reseal; // the change is sealed again, so only the rule can catch it
        const char* text;
    };
    const char* misleading = "Résultat du préflight Chromium trompeur.";
    const char* mismatch = "Empreinte du préflight Chromium incohérente.";
    const Case cases[] = {
        {"no blockers", true, [](json& d) { d["readiness"].erase("blockers"); }, false,
         "Blocages du préflight Chromium absents."},
        {"not an object", true, [](json& d) { d = json::array(); }, false,
         "Blocages du préflight Chromium absents."},
        {"title changed after sealing", false, [](json& d) { d["guidance"]["title"] = "autre"; },
         false, mismatch},
        {"distro changed after sealing", false,
         [](json& d) { d["requirements"]["installer_tooling"]["distro_id"] = "x"; }, false,
         mismatch},
        {"upper-case digest", true,
         [](json& d) {
             // The hexadecimal value stays the same and only its letters change case, so the case
             // shows that the digest is compared as exact text.
             std::string digest = d["integrity"]["digest"];
             for (char& c : digest) {
                 // The cast to unsigned char is needed because toupper is undefined for negative
                 // values other than EOF, and plain char may be signed.
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             }
             d["integrity"]["digest"] = digest;
         },
         false, mismatch},
        {"digest missing", true, [](json& d) { d["integrity"].erase("digest"); }, false,
         "Empreinte du préflight Chromium absente."},
        {"command for manual", false, [](json& d) { d["guidance"]["command"] = "rm -rf /"; }, true,
         misleading},
        {"third install command", false,
         [](json& d) {
             // The base document has the mode manual, so the mode is changed as well. The pair is
             // then consistent, and only the list of two permitted commands can refuse it.
             d["guidance"]["mode"] = "copy_command";
             d["guidance"]["command"] = "apt-get install chromium";
         },
         true, misleading},
        {"ready with a blocker", true,
         [](json& d) { d["readiness"]["blockers"] = {"bubblewrap_missing"}; }, true, misleading},
        {"not ready with two blockers", false,
         [](json& d) {
             // Both codes are known ones, so the refusal comes from the rule of exactly one
             // blocker.
             d["readiness"]["blockers"] = {"bubblewrap_missing", "chromium_runtime_missing"};
         },
         true, misleading},
        {"not ready without a blocker", false,
         [](json& d) { d["readiness"]["blockers"] = json::array(); }, true, misleading},
        {"unknown blocker", false, [](json& d) { d["readiness"]["blockers"] = {"other"}; }, true,
         misleading},
        {"ready as text", true, [](json& d) { d["readiness"]["browser_runtime_ready"] = "true"; },
         true, misleading},
        {"other backend", true, [](json& d) { d["selected_backend"] = "windows-native"; }, true,
         misleading},
        {"installation started", true,
         [](json& d) { d["security"]["installation_started"] = true; }, true, misleading},
        {"scientific", true, [](json& d) { d["readiness"]["scientific_eligible"] = true; }, true,
         misleading},
        {"origin when not ready", false,
         [](json& d) { d["requirements"]["chromium"]["origin"] = "system"; }, true, misleading},
        {"bubblewrap not ready", true,
         [](json& d) { d["requirements"]["bubblewrap"]["ready"] = false; }, true, misleading},
    };
    for (const Case& c : cases) {
        // The text x matches no phrase, so the failed base document carries
        // chromium_launch_canary_failed and manual guidance.
        auto doc = c.ready ? build(canary_success()) : build(fail(std::string("x")));
        ASSERT_TRUE(doc.has_value()) << doc.error();
        // The change is made on a copy, and the sealed original stays as built.
        json changed = *doc;
        c.change(changed);
        if (c.reseal) {
            // With a fresh digest the document would pass if its rule were dropped, and the
            // assertion below would then fail. Without it, the stale digest would still cause a
            // refusal and only the error text would tell the difference.
            changed = seal_document(changed, {}, {"", "", "", ""}).value();
        }
        auto checked = validate_runtime_probe_result(changed);
        ASSERT_FALSE(checked.has_value()) << c.name;
        EXPECT_EQ(checked.error(), c.text) << c.name;
    }
}

// The digest survives the round trip because the record holds the twelve members unchanged and in
// text form parses back to the sealed content.
TEST(TolvenarRuntimeResult, TheRecordKeepsTheDigestAndRefusesAMissingMember) {
    json doc = build(canary_success()).value();
    // Added after sealing, so it is not covered by the digest. The record must drop it, or the
    // check of the parsed answer below would fail.
    doc["extra"] = 1;
    auto record = read_runtime_probe_record(doc);
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_FALSE(record->contains("extra"));
    // The page parses the answer and checks the digest again.
    EXPECT_TRUE(validate_runtime_probe_result(json::parse(record->dump())).has_value());
    // The first key shows that declared order is kept; sorted keys would put contract_version
    // first.
    EXPECT_EQ(record->begin().key(), "schema");

    // The record reader does not look at the digest, so the error names the absent member and not
    // an integrity failure.
    doc.erase("security");
    auto missing = read_runtime_probe_record(doc);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "missing field `security`");
}

// Each fact is judged alone: in the second row TRUE is refused as a flag, yet ubuntu-lts is still
// accepted as the id.
TEST(TolvenarRuntimeResult, ToolingFactsFallBackOneByOne) {
    struct Case {
        const char* output;
        bool npx;
        bool python;
        const char* distro;
    };
    // The ids with a plus sign and with a space fail on their characters. The long one consists of
    // permitted letters and fails only because it exceeds 40. Empty output leaves the three
    // defaults.
    const Case cases[] = {
        {"npx_available=true\npython_playwright_available=true\ndistro_id=debian\n", true, true,
         "debian"},
        {"npx_available=TRUE\ndistro_id=ubuntu-lts\n", false, false, "ubuntu-lts"},
        {"npx_available = true\r\nnpx_available=false\n", false, false, "unknown"},
        {"distro_id=a+b\n", false, false, "unknown"},
        {"distro_id=a b\n", false, false, "unknown"},
        {"distro_id=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", false, false, "unknown"},
        {"", false, false, "unknown"},
    };
    for (const Case& c : cases) {
        const InstallerTooling t = read_installer_tooling(c.output);
        EXPECT_EQ(t.npx_available, c.npx) << c.output;
        EXPECT_EQ(t.python_playwright_available, c.python) << c.output;
        EXPECT_EQ(t.distro_id, c.distro) << c.output;
    }
}

} // namespace
} // namespace kelvanor
