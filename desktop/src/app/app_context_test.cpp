/*
 * Checks how a service URL is reduced to an origin, how that origin reaches the generated context
 * and its policy, and how large a stack the context thread gets. The environment test sets
 * KELVANOR_SERVICE_URL for the whole process and removes it at the end, so later tests see the
 * default again.
 */
#include "app/app_context.hpp"
#include "platform/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace kelvanor {
namespace {

TEST(AppContext, ServiceOriginsAreOnlyOrigins) {
    // Scheme, host and port are kept and the path is dropped.
    const std::pair<const char*, const char*> accepted[] = {
        {"https://kelvanor.example", "https://kelvanor.example"},
        {"https://kelvanor.example/api/v1", "https://kelvanor.example"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
    };
    for (const auto& [url, origin] : accepted)
        EXPECT_EQ(service_origin(url), Result<std::string>(origin)) << url;
    // Anything that could add a source or a directive to the policy.
    for (const char* url : {"ftp://x", "https://", "https://a b", "https://a;script-src *",
                            "https://a:12x", "https://a:", "kelvanor.example", "https://*"})
        EXPECT_FALSE(service_origin(url)) << url;
}

TEST(AppContext, GeneratedContextHoldsTheWindowAndPolicy) {
    auto context = generated_context(AssetProvider{}, "https://svc.test");
    EXPECT_EQ(context.window.title, "Kelvanor Local Tarvelo");
    EXPECT_EQ(context.window.label, "main");
    EXPECT_EQ(std::tuple(context.window.width, context.window.height, context.window.min_width,
                         context.window.min_height),
              std::tuple(1180, 780, 360, 640));
    EXPECT_EQ(context.version, "0.1.2");
    EXPECT_EQ(context.identifier.size(), 24u);
    EXPECT_EQ(context.content_policy,
              "default-src 'self'; connect-src 'self' https://svc.test; style-src 'self' "
              "'unsafe-inline'; script-src 'self' 'unsafe-inline'");
}

TEST(AppContext, TheSettingFeedsConnectSrcAndABadValueFallsBackToTheDefault) {
    setenv("KELVANOR_SERVICE_URL", "http://127.0.0.1:9/x", 1);
    // The semicolon right after the port matters: it shows that "/x" was cut and that connect-src
    // ends there.
    EXPECT_NE(build_generated_context({}).content_policy.find("connect-src 'self' "
                                                              "http://127.0.0.1:9;"),
              std::string::npos);
    // Accepted as it stands, this value would close connect-src and open a script-src of its own.
    setenv("KELVANOR_SERVICE_URL", "https://a; script-src *", 1);
    EXPECT_NE(build_generated_context({}).content_policy.find("connect-src 'self' "
                                                              "https://kelvanor.example;"),
              std::string::npos);
    unsetenv("KELVANOR_SERVICE_URL");
}

TEST(AppContext, TheContextThreadHasAnEightMebibyteStack) {
    std::size_t stack = 0;
    // The lambda writes to a local of this function, so the call must return only after the thread
    // has finished.
    auto ran = run_on_large_stack([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
    });
    ASSERT_TRUE(ran);
    // At least, not exactly: the system may round a stack size up.
    EXPECT_GE(stack, kContextThreadStackBytes);
    // One byte is under PTHREAD_STACK_MIN, which makes thread creation fail without exhausting any
    // resource. The message names 8MiB whatever size was asked for.
    auto refused = run_on_large_stack([] {}, 1); // below the system minimum
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("unable to create thread with 8MiB stack: "));
}

} // namespace
} // namespace kelvanor
