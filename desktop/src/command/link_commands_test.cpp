/*
 * Checks that the link rules follow the two environment settings, by setting each variable for a
 * scope, building the rules afresh and asking whether sample addresses are allowed. Because the
 * environment belongs to the whole process, the guard objects undo every change when their scope
 * ends.
 */
#include "command/link_commands.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Sets one variable for the test's life, then puts the old value back.
class ScopedSetting {
  public:
    ScopedSetting(const char* name, const char* value) : name_(name) {
        // Copied into a string before the variable is changed, since the pointer from `getenv` may
        // not survive a later `setenv` or `unsetenv`.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedSetting() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LinkRules, TheMakerAndOllamaRulesFollowTheirSettings) {
    ScopedSetting service("KELVANOR_SERVICE_URL", "http://127.0.0.1:8123/ignored/path");
    {
        ScopedSetting ollama("KELVANOR_OLLAMA_DOWNLOAD_URL", "https://mirror.example/download");
        const ExternalLinkRules rules = configured_link_rules();
        // The path in the setting is dropped, leaving scheme, host and port.
        EXPECT_EQ(rules.maker_origin, "http://127.0.0.1:8123");
        EXPECT_TRUE(external_url_allowed("https://mirror.example/download?os=linux", rules));
        EXPECT_FALSE(external_url_allowed("https://ollama.com/download", rules));
        EXPECT_TRUE(external_url_allowed("http://127.0.0.1:8123/compte", rules));
    }
    {
        // A refused setting leaves the Ollama page rule matching nothing.
        ScopedSetting ollama("KELVANOR_OLLAMA_DOWNLOAD_URL", "https://user@evil.example/download");
        const ExternalLinkRules rules = configured_link_rules();
        EXPECT_FALSE(external_url_allowed("https://user@evil.example/download", rules));
        EXPECT_FALSE(external_url_allowed("https://ollama.com/download", rules));
    }
    // A null value unsets the variable, so this checks the default page.
    ScopedSetting ollama("KELVANOR_OLLAMA_DOWNLOAD_URL", nullptr);
    EXPECT_TRUE(external_url_allowed("https://ollama.com/download", configured_link_rules()));
}

} // namespace
} // namespace kelvanor
