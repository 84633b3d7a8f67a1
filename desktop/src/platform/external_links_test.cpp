#include "platform/external_links.hpp"
#include "platform/external_opener.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

ExternalLinkRules test_rules() {
    ExternalLinkRules rules;
    rules.maker_origin = "https://kelvanor.example";
    return rules;
}

TEST(ExternalLinks, AllowListComparesExactOriginsAndTheirBoundaries) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://kelvanor.example", true},
        {"https://kelvanor.example/blog/stable-diffusion-local", true},
        {"https://kelvanor.example.other/x", false},
        {"https://kelvanor.example?x=1", false},
        {"https://ollama.com/download", true},
        {"https://ollama.com/download?os=linux", true},
        {"https://ollama.com/download/linux", false},
        {"https://ollama.com/downloads", false},
        {"https://docs.comfy.org/installation/system_requirements", true},
        {"https://docs.comfy.org/installation/", true},
        {"https://docs.comfy.org/installation", false},
        {"https://docs.comfy.org/tutorials/", false},
        {"https://docs.comfy.org.evil/installation/x", false},
        {"https://www.nvidia.com/", true},
        {"https://www.nvidia.com/fr-fr/drivers/", true},
        {"https://www.nvidia.com", false},
        {"https://www.nvidia.com@evil.example/", false},
        {"https://www.amd.com/en/support", true},
        {"https://www.intel.com/content", true},
        {"HTTPS://WWW.NVIDIA.COM/", false},
        {"http://www.nvidia.com/", false},
        {"https://www.nvidia.com/a b", false},
        {"https://www.nvidia.com/a\nb", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    const ExternalLinkRules rules = test_rules();
    for (const auto& c : cases)
        EXPECT_EQ(external_url_allowed(c.url, rules), c.allowed) << c.url;
}

TEST(ExternalLinks, PlainHttpOnlyForThisMachine) {
    ExternalLinkRules rules = test_rules();
    rules.maker_origin = "http://127.0.0.1:8123";
    EXPECT_TRUE(external_url_allowed("http://127.0.0.1:8123/share/1", rules));
    rules.maker_origin = "http://kelvanor.test";
    EXPECT_FALSE(external_url_allowed("http://kelvanor.test/share/1", rules));
}

TEST(ExternalLinks, TheTrimmedAddressIsOpenedAndARefusalOpensNothing) {
    std::vector<std::string> opened;
    const UrlOpener record = [&](const std::string& url) -> Result<void> {
        opened.push_back(url);
        return {};
    };
    EXPECT_TRUE(open_external_url(" \n https://www.amd.com/x \t", test_rules(), record));
    EXPECT_EQ(open_external_url("https://evil.example/", test_rules(), record),
              Result<void>(fail("URL externe refusee.")));
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.amd.com/x"});

    const UrlOpener broken = [](const std::string&) -> Result<void> {
        return fail("Impossible d'ouvrir le navigateur: No such file or directory");
    };
    EXPECT_EQ(open_external_url("https://www.amd.com/", test_rules(), broken),
              Result<void>(fail("Impossible d'ouvrir le navigateur: No such file or directory")));
}

TEST(ExternalLinks, AMissingOpenerIsTheBrowserText) {
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-kelvanor-opener", 1);
    const auto opened = open_url_in_default_browser("https://www.amd.com/");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(opened,
              Result<void>(fail("Impossible d'ouvrir le navigateur: No such file or directory")));
}

} // namespace
} // namespace kelvanor
