#include "release/release_fetch.hpp"

#include "fakes/fake_maker_service.hpp"
#include "release/release_authorization.hpp"
#include "release/release_keys_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::FakeMakerService;
using test::MakerReply;
using test::OpensslReleaseKey;

const std::string kManifestPath = "/static/downloads/local-tarvelo/release.json";
const std::string kReceiptPath = kManifestPath + ".sig";
const std::string kManifest = R"({"ok":true,"product":"Kelvanor Local Tarvelo","version":"0.1.2"})";

std::vector<std::string> paths_of(const FakeMakerService& service) {
    std::vector<std::string> out;
    for (const auto& request : service.requests())
        out.push_back(request.path);
    return out;
}

class ReleaseFetch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { key_ = new OpensslReleaseKey(); }
    static void TearDownTestSuite() { delete key_; }

    ReleaseFetchSettings settings(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return {service_.base_url(), key_->anchor(), timeout};
    }
    void publish(const std::string& manifest, bool chunked = false) {
        service_.script(kManifestPath, {200, manifest, "application/json", {}, chunked});
        service_.script(kReceiptPath, {200, key_->receipt(manifest).dump(), "application/json"});
    }

    static inline OpensslReleaseKey* key_ = nullptr;
    FakeMakerService service_;
};

TEST_F(ReleaseFetch, ManifestThenReceiptPlainlyRequested) {
    publish(kManifest);
    const auto release = fetch_release_metadata(settings());
    ASSERT_TRUE(release.has_value()) << release.error();
    EXPECT_EQ((*release)["release_authorization"]["valid"], true);
    const auto requests = service_.requests();
    ASSERT_EQ(paths_of(service_), (std::vector<std::string>{kManifestPath, kReceiptPath}));
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.find("Accept")->second, "application/json");
        EXPECT_EQ(request.headers.find("Cache-Control")->second, "no-cache");
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
        EXPECT_EQ(request.headers.count("Cookie"), 0u);
    }
}

TEST_F(ReleaseFetch, EachFailureHasItsText) {
    const std::string at_cap(kReleaseManifestMaxBytes, ' ');
    struct Case {
        const char* name;
        MakerReply manifest;
        std::optional<MakerReply> receipt; // nothing: a receipt of what was served
        const char* error;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"redirect not followed",
         {302, "", "text/plain"},
         std::nullopt,
         "Manifeste public Kelvanor indisponible (302 Found).",
         {kManifestPath}},
        {"manifest missing",
         {404, "", "text/plain"},
         std::nullopt,
         "Manifeste public Kelvanor indisponible (404 Not Found).",
         {kManifestPath}},
        {"receipt missing",
         {200, kManifest},
         MakerReply{404, "", "text/plain"},
         "Recu de publication Kelvanor indisponible (404 Not Found).",
         {kManifestPath, kReceiptPath}},
        {"declared length one byte above the cap",
         {200, at_cap + " "},
         std::nullopt,
         "Manifeste public Kelvanor trop volumineux.",
         {kManifestPath}},
        {"declared length at the cap is read and then authorized",
         {200, at_cap},
         std::nullopt,
         "Manifeste public autorise mais JSON invalide.",
         {kManifestPath, kReceiptPath}},
        {"body without a length running past the cap",
         {200, at_cap + " ", "application/json", {}, true},
         std::nullopt,
         "Manifeste public Kelvanor trop volumineux.",
         {kManifestPath}},
        {"empty manifest still asks for the receipt",
         {200, ""},
         std::nullopt,
         "Manifeste de release vide ou trop volumineux.",
         {kManifestPath, kReceiptPath}},
        {"receipt above its cap",
         {200, kManifest},
         MakerReply{200, std::string(kReleaseReceiptMaxBytes + 1, ' ')},
         "Recu de publication Kelvanor trop volumineux.",
         {kManifestPath, kReceiptPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMakerService service;
        service.script(kManifestPath, c.manifest);
        service.script(kReceiptPath,
                       c.receipt.value_or(MakerReply{200, key_->receipt(c.manifest.body).dump()}));
        const auto release = fetch_release_metadata({service.base_url(), key_->anchor()});
        ASSERT_FALSE(release.has_value());
        EXPECT_EQ(release.error(), c.error);
        EXPECT_EQ(paths_of(service), c.paths);
    }
}

TEST_F(ReleaseFetch, ChunkedManifestWithinTheCapIsAuthorized) {
    publish(kManifest, true);
    const auto release = fetch_release_metadata(settings());
    ASSERT_TRUE(release.has_value()) << release.error();
}

TEST_F(ReleaseFetch, UnreachableOrSilentServiceFailsWithinTheLimit) {
    service_.script(kManifestPath, {200, kManifest, "application/json", std::chrono::seconds(30)});
    auto release = fetch_release_metadata(settings(std::chrono::milliseconds(300)));
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le manifeste public Kelvanor.");

    service_.script(kManifestPath, {200, kManifest});
    service_.script(kReceiptPath, {200, "{}", "application/json", std::chrono::seconds(30)});
    release = fetch_release_metadata(settings(std::chrono::milliseconds(300)));
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le recu de publication Kelvanor.");

    const ReleaseFetchSettings closed{
        "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()), key_->anchor()};
    release = fetch_release_metadata(closed);
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le manifeste public Kelvanor.");
}

} // namespace
} // namespace kelvanor
