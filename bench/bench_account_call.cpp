// What the program adds to one token-bearing account call: the whole road
// (the sealed token read and unsealed from the account link, the request
// built, the reply read and parsed) against a bare `http_send` of the same
// request, both to one loopback fake of the maker's service. Prints the ratio.
#include "account/account_machines.hpp"
#include "account/desktop_auth.hpp"
#include "fakes/fake_maker_service.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

constexpr const char* kUpdates =
    R"({"ok":true,"catalog_version":"c1","updates":[{"machine_id":1,"name":"PC","score":{"score":80}}]})";

struct Setup {
    test::TempAppDir dir;
    test::FakeMakerService maker;
    ServiceRoad road;
    Setup() {
        maker.script("/api/desktop/updates", {200, kUpdates});
        road.origin = maker.base_url();
        DesktopAuth auth;
        auth.desktop_token = SecretBytes(std::string("bench-token-0123456789"));
        auth.saved_at_ms = 1;
        if (!save_desktop_auth(dir.app_data(), auth))
            std::abort();
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_AccountCall(benchmark::State& state) {
    for (auto _ : state) {
        auto reply = fetch_desktop_updates(setup().road, setup().dir.app_data());
        if (!reply)
            state.SkipWithError(reply.error().c_str());
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_AccountCall)->UseRealTime();

void BM_BareSend(benchmark::State& state) {
    const SecretBytes token(std::string("bench-token-0123456789"));
    const HttpRequest request =
        service_request(setup().road, "GET", "/api/desktop/updates", &token);
    for (auto _ : state) {
        auto reply = http_send(request);
        if (!reply)
            state.SkipWithError(reply.error().message.c_str());
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BareSend)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_BareSend/real_time", {"BM_AccountCall/real_time"});
    benchmark::Shutdown();
    return 0;
}
