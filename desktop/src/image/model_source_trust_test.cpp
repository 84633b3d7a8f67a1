#include "image/model_source_trust.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvanor {
namespace {

TEST(ModelSourceTrust, ProductHosts) {
    ::unsetenv("KELVANOR_MODEL_HUB_URL");
    const TrustedModelHosts hosts = TrustedModelHosts::product();
    struct Case {
        const char* url;
        bool trusted;
    };
    const Case cases[] = {
        {"https://huggingface.co/org/repo/resolve/abc/model.safetensors?download=true", true},
        {"https://HuggingFace.CO/x", true},
        {"https://huggingface.co:8443/x", true},
        {"https://cdn-lfs.huggingface.co/x", true},
        {"https://cdn-lfs.hf.co/x", true},
        {"https://cas-bridge.xethub.hf.co/x", true},
        {"https://CAS-BRIDGE.XETHUB.HF.CO/x", true},
        {"https://xethub.hf.co/x", false}, // the domain itself is not below itself
        {"https://hf.co/x", false},
        {"https://other.hf.co/x", false},
        {"https://evilhuggingface.co/x", false},
        {"https://huggingface.co.evil.test/x", false},
        {"https://evil.test/huggingface.co", false},
        {"http://huggingface.co/x", false},
        {"ftp://huggingface.co/x", false},
        {"https://user@huggingface.co/x", false},
        {"https://user:secret@huggingface.co/x", false},
        {"https://:secret@huggingface.co/x", false},
        {"https://hügging.huggingface.co/x", false},
        {"https://huggingface.co./x", false},
        {"not a url", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_trusted_model_source(c.url, hosts), c.trusted) << c.url;
}

TEST(ModelSourceTrust, MainHostFollowsTheHubSetting) {
    ::setenv("KELVANOR_MODEL_HUB_URL", "https://Hub.Example:8443", 1);
    const TrustedModelHosts hosts = TrustedModelHosts::product();
    ::unsetenv("KELVANOR_MODEL_HUB_URL");
    EXPECT_EQ(hosts.main_host, "hub.example");
    EXPECT_TRUE(is_trusted_model_source("https://hub.example:8443/f", hosts));
    EXPECT_TRUE(is_trusted_model_source("https://cdn.hub.example/f", hosts));
    EXPECT_FALSE(is_trusted_model_source("https://huggingface.co/f", hosts));
    EXPECT_TRUE(is_trusted_model_source("https://cdn-lfs.hf.co/f", hosts));
}

TEST(ModelSourceTrust, RedirectPolicyStopsAfterFourRedirects) {
    const TrustedModelHosts hosts{"hub.test", "cdn.short.test", "bridge.short.test"};
    std::vector<std::string> requested{"https://hub.test/f"};
    for (int followed = 1; followed <= 4; ++followed) {
        EXPECT_TRUE(model_download_redirect_policy("https://cdn.short.test/f", requested, hosts))
            << followed;
        requested.push_back("https://cdn.short.test/f");
    }
    EXPECT_FALSE(model_download_redirect_policy("https://cdn.short.test/f", requested, hosts));
    EXPECT_FALSE(
        model_download_redirect_policy("https://evil.test/f", {"https://hub.test/f"}, hosts));
    EXPECT_FALSE(
        model_download_redirect_policy("http://hub.test/f", {"https://hub.test/f"}, hosts));
}

} // namespace
} // namespace kelvanor
