/*
 * Drives the release command from its table entry to its answer, against a fake service that
 * serves a manifest and its signed receipt. The fixture points two environment settings at that
 * service and at an anchor file made from a test key. The second test then moves only the anchor
 * setting between calls, on the same registered table.
 */
#include "command/release_commands.hpp"

#include "command/dispatch_and_wait_test.hpp"
#include "fakes/fake_maker_service.hpp"
#include "release/release_keys_test.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeMakerService;
using test::OpensslReleaseKey;

const std::string kManifestPath = "/static/downloads/local-tarvelo/release.json";
const std::string kManifest =
    R"({"ok":true,"product":"Kelvanor Local Tarvelo","version":"0.1.2","channel":"rc"})";

// The command reads the service address and the anchor file from the
// settings at each call, as the running application does.
class ReleaseCommand : public ::testing::Test {
  protected:
    ReleaseCommand() {
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(register_release_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
        setenv("KELVANOR_SERVICE_URL", service_.base_url().c_str(), 1);
        anchor_path_ = temp_.root() / "release-trust.json";
        test::write_text_file(anchor_path_, key_.anchor_document().dump(2));
        setenv("KELVANOR_RELEASE_TRUST_ANCHOR", anchor_path_.c_str(), 1);
        service_.script(kManifestPath, {200, kManifest});
        // The receipt is made over the same constant that the manifest path serves, so the signed
        // bytes and the served bytes cannot drift apart.
        service_.script(kManifestPath + ".sig", {200, key_.receipt(kManifest).dump()});
    }
    // The environment belongs to the whole process, so a value left set would reach the tests that
    // run after this one.
    ~ReleaseCommand() override {
        unsetenv("KELVANOR_SERVICE_URL");
        unsetenv("KELVANOR_RELEASE_TRUST_ANCHOR");
    }
    Result<json> call() {
        return test::dispatch_and_parse(table_, context_, "fetch_release_metadata", json::object());
    }

    test::TempAppDir temp_;
    OpensslReleaseKey key_;
    FakeMakerService service_;
    fs::path anchor_path_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(ReleaseCommand, AnswersTheReleaseAuthorizedByTheConfiguredAnchor) {
    const auto release = call();
    ASSERT_TRUE(release.has_value()) << release.error();
    EXPECT_EQ((*release)["channel"], "rc");
    EXPECT_EQ((*release)["release_authorization"]["key_id"], key_.key_id());
}

TEST_F(ReleaseCommand, AnchorFileMustBeReadableThroughNoLink) {
    const fs::path link = temp_.root() / "anchor-link.json";
    fs::create_symlink(anchor_path_, link);
    // The link leads to the valid anchor used above, so the refusal comes from the link itself and
    // not from the content.
    setenv("KELVANOR_RELEASE_TRUST_ANCHOR", link.c_str(), 1);
    EXPECT_EQ(call().error(), "Ancre de publication Kelvanor illisible.");

    setenv("KELVANOR_RELEASE_TRUST_ANCHOR", (temp_.root() / "missing.json").c_str(), 1);
    EXPECT_EQ(call().error(), "Ancre de publication Kelvanor illisible.");

    // Without the setting the built-in anchor holds: the test key is refused.
    unsetenv("KELVANOR_RELEASE_TRUST_ANCHOR");
    EXPECT_EQ(call().error(), "Recu de publication Kelvanor invalide.");
}

} // namespace
} // namespace kelvanor
