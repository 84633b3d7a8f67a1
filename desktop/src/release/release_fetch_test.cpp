/*
 * Runs fetch_release_metadata against a scripted HTTP service and compares the outcome with either
 * an authorized release or an exact French error text. Several tests also compare the list of
 * requested paths, which shows how far a fetch got: a failed manifest download must end it before
 * the receipt is asked for. One RSA key, made when the suite starts, both signs the receipts and
 * supplies the anchor, so a scripted receipt verifies unless a case replaces it. The table tests
 * build a new service per case, which keeps the recorded requests of one case out of the next.
 */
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

// Spelled out instead of taken from kReleaseManifestPath, so changing that constant makes these
// tests fail instead of following along silently.
const std::string kManifestPath = "/static/downloads/local-tarvelo/release.json";
const std::string kReceiptPath = kManifestPath + ".sig";
const std::string kManifest = R"({"ok":true,"product":"Kelvanor Local Tarvelo","version":"0.1.2"})";

// Keeps the order and any repeats of the recorded requests, so comparing with a two-element list
// proves both the sequence and that nothing else was asked for.
std::vector<std::string> paths_of(const FakeMakerService& service) {
    std::vector<std::string> out;
    for (const auto& request : service.requests())
        out.push_back(request.path);
    return out;
}

class ReleaseFetch : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, because making a key takes three openssl
    // processes and an RSA generation. The matching delete also removes the key's folder.
    static void SetUpTestSuite() { key_ = new OpensslReleaseKey(); }
    static void TearDownTestSuite() { delete key_; }

    ReleaseFetchSettings settings(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return {service_.base_url(), key_->anchor(), timeout};
    }
    // The receipt is signed over the same bytes that are served; changing the manifest without
    // publishing it again would leave a receipt that no longer matches.
    void publish(const std::string& manifest) {
        service_.script(kManifestPath, {200, manifest});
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
    // The size and order are asserted before the loop, which would otherwise pass without checking
    // a single header if no request had been recorded.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMakerService service;
        service.script(kManifestPath, c.manifest);
        // The argument of value_or is evaluated even when the case brings its own receipt, so a
        // signature is made for each case. For the redirect and the missing manifest it covers an
        // empty body and goes unrequested, as the paths confirm.
        service.script(kReceiptPath,
                       c.receipt.value_or(MakerReply{200, key_->receipt(c.manifest.body).dump()}));
        // No timeout is given here, so the 20 second default of ReleaseFetchSettings applies to
        // each request.
        const auto release = fetch_release_metadata({service.base_url(), key_->anchor()});
        ASSERT_FALSE(release.has_value());
        EXPECT_EQ(release.error(), c.error);
        EXPECT_EQ(paths_of(service), c.paths);
    }
}

// Each size case twice: with a declared length, and sent in chunks so the
// client learns the size only while reading. A declared length over the cap is
// refused before the body is read; a body that runs past it unannounced is
// read no further and meets the authorization's own size checks.
TEST_F(ReleaseFetch, SizeChecksWithAndWithoutADeclaredLength) {
    // Spaces fill the exact number of bytes but hold no JSON value. A manifest made of them passes
    // the size and signature checks and fails at parsing, so the expected text proves that the
    // full body was read and authorized first.
    const std::string manifest_at_cap(kReleaseManifestMaxBytes, ' ');
    const std::string receipt_at_cap(kReleaseReceiptMaxBytes, ' ');
    const std::vector<std::string> both = {kManifestPath, kReceiptPath};
    const std::vector<std::string> manifest_only = {kManifestPath};
    // What one way of sending must produce. An error text without characters means that the fetch
    // must succeed.
    struct Form {
        const char* error;
        std::vector<std::string> paths;
    };
    struct Case {
        const char* name;
        int status;
        std::string manifest;
        std::optional<std::string> receipt; // nothing: a valid receipt of the manifest
        Form declared;
        Form chunked;
    };
    // Take the manifest of cap + 1 bytes. With a declared length, download() fails at once and one
    // path is recorded. In chunks, download() returns a Body marked over_cap, the receipt is still
    // fetched, and size() reports the largest size_t, so check_release_sizes refuses it with a
    // different text and two paths. With status 404 both forms give the status text, because
    // download() looks at the status before the length.
    const std::vector<Case> cases = {
        {"usual sizes are authorized", 200, kManifest, std::nullopt, {"", both}, {"", both}},
        {"manifest one byte above the cap",
         200,
         manifest_at_cap + " ",
         std::nullopt,
         {"Manifeste public Kelvanor trop volumineux.", manifest_only},
         {"Manifeste de release vide ou trop volumineux.", both}},
        {"manifest at the cap is read and then authorized",
         200,
         manifest_at_cap,
         std::nullopt,
         {"Manifeste public autorise mais JSON invalide.", both},
         {"Manifeste public autorise mais JSON invalide.", both}},
        {"empty manifest still asks for the receipt",
         200,
         "",
         std::nullopt,
         {"Manifeste de release vide ou trop volumineux.", both},
         {"Manifeste de release vide ou trop volumineux.", both}},
        {"receipt one byte above the cap",
         200,
         kManifest,
         receipt_at_cap + " ",
         {"Recu de publication Kelvanor trop volumineux.", both},
         {"Recu de publication absent ou trop volumineux.", both}},
        {"receipt at the cap is read and then checked",
         200,
         kManifest,
         receipt_at_cap,
         {"Recu de publication Kelvanor illisible.", both},
         {"Recu de publication Kelvanor illisible.", both}},
        {"a refused status is told as such, however long its body",
         404,
         manifest_at_cap + " ",
         std::nullopt,
         {"Manifeste public Kelvanor indisponible (404 Not Found).", manifest_only},
         {"Manifeste public Kelvanor indisponible (404 Not Found).", manifest_only}},
    };
    for (const Case& c : cases) {
        for (const bool chunked : {false, true}) {
            // Names the case and the form in any failure message. It matters because a failed
            // ASSERT leaves the whole test, so the remaining cases do not run.
            SCOPED_TRACE(std::string(c.name) + (chunked ? " (chunked)" : " (declared)"));
            const Form& expected = chunked ? c.chunked : c.declared;
            FakeMakerService service;
            // The fourth member is the reply delay that the silent-service test sets; it stays
            // empty here so that only the size and the form of sending vary.
            service.script(kManifestPath, {c.status, c.manifest, "application/json", {}, chunked});
            service.script(kReceiptPath, {200,
                                          c.receipt.value_or(key_->receipt(c.manifest).dump()),
                                          "application/json",
                                          {},
                                          chunked});
            const auto release = fetch_release_metadata({service.base_url(), key_->anchor()});
            if (*expected.error == '\0') {
                ASSERT_TRUE(release.has_value()) << release.error();
                EXPECT_EQ((*release)["release_authorization"]["valid"], true);
            } else {
                ASSERT_FALSE(release.has_value());
                EXPECT_EQ(release.error(), expected.error);
            }
            EXPECT_EQ(paths_of(service), expected.paths);
        }
    }
}

TEST_F(ReleaseFetch, UnreachableOrSilentServiceFailsWithinTheLimit) {
    // The reply is held for 30 seconds against a limit of 300 ms, so the limit ends the request
    // before any response has started. That is why the text is the one for an unreachable service
    // and not the one for an interrupted read.
    service_.script(kManifestPath, {200, kManifest, "application/json", std::chrono::seconds(30)});
    auto release = fetch_release_metadata(settings(std::chrono::milliseconds(300)));
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le manifeste public Kelvanor.");

    // The manifest now answers without delay, so the fetch gets past it and the limit strikes on
    // the receipt. The limit counts per request, and the body "{}" is not examined because it does
    // not arrive in time.
    service_.script(kManifestPath, {200, kManifest});
    service_.script(kReceiptPath, {200, "{}", "application/json", std::chrono::seconds(30)});
    release = fetch_release_metadata(settings(std::chrono::milliseconds(300)));
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le recu de publication Kelvanor.");

    // A port without a listener refuses the connection, which gives the same text as a silent
    // service although the limit here is the default one.
    const ReleaseFetchSettings closed{
        "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()), key_->anchor()};
    release = fetch_release_metadata(closed);
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error(), "Impossible de charger le manifeste public Kelvanor.");
}

} // namespace
} // namespace kelvanor
