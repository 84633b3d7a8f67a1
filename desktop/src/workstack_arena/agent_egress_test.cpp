// Where the agent may go: its vendor's table, the hosts a user adds, and
// the user's own proxy, read from the settings' text.
#include "workstack_arena/agent_egress.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(AgentEgress, TheVendorsHostsAndTheUsersAreAllowedOnTheirPortsAlone) {
    const auto codex = vendor_hosts("codex");
    EXPECT_TRUE(vendor_hosts("unknown-cli").empty());
    const auto added = added_hosts(" gateway.corp.example, 127.0.0.1:8443\tsink.test:9 ");
    ASSERT_TRUE(added.has_value()) << added.error();
    std::vector<ConnectTarget> allowed = codex;
    allowed.insert(allowed.end(), added->begin(), added->end());
    const struct {
        ConnectTarget target;
        bool allowed;
    } cases[] = {
        {{"api.openai.com", 443}, true},       {{"auth.openai.com", 443}, true},
        {{"chatgpt.com", 443}, true},          {{"api.openai.com", 80}, false},
        {{"openai.com", 443}, false},          {{"evil.api.openai.com", 443}, false},
        {{"gateway.corp.example", 443}, true}, {{"127.0.0.1", 8443}, true},
        {{"127.0.0.1", 443}, false},           {{"sink.test", 9}, true},
        {{"localhost", 8443}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.host + ":" + std::to_string(c.target.port));
        EXPECT_EQ(egress_allows(allowed, c.target), c.allowed);
    }
    EXPECT_EQ(added_hosts("").value().size(), 0U);
    const auto bad = added_hosts("ok.test, http://x.test");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "KELVANOR_AGENT_ALLOWED_HOSTS nomme « http://x.test », qui n'est pas "
                           "un hôte (hôte ou hôte:port attendu).");
}

TEST(AgentEgress, TheUsersProxyIsTakenFromTheirEnvironment) {
    EXPECT_EQ(user_https_proxy(std::nullopt, std::nullopt).value(), std::nullopt);
    EXPECT_EQ(user_https_proxy(std::string(), std::nullopt).value(), std::nullopt);
    const auto upper = user_https_proxy("http://up.test:3128", "http://low.test:3128");
    ASSERT_TRUE(upper.has_value() && *upper);
    EXPECT_EQ((*upper)->address.host, "up.test");
    const auto lower = user_https_proxy(std::nullopt, "http://low.test:8080");
    ASSERT_TRUE(lower.has_value() && *lower);
    EXPECT_EQ((*lower)->address, (ConnectTarget{"low.test", 8080}));
    // A form the proxy cannot speak is refused without repeating the URL,
    // which may hold a password.
    const auto socks = user_https_proxy("socks5://me:hunter2@proxy.test:1080", std::nullopt);
    ASSERT_FALSE(socks.has_value());
    EXPECT_EQ(socks.error().find("hunter2"), std::string::npos);
}

} // namespace
} // namespace kelvanor
