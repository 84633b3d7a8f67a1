// One withdrawal of a contribution held by the maker's service, against a
// bare `http_send` of the same POST (same body, same bearer header) to the
// same loopback fake. The difference is the registry work around the
// request: the token read, the guarded preparation (a full registry load and
// check), and the store of the receipt (a second load, the receipt's check
// and the safe write). The registry goes back to its submitted form between
// iterations, outside the timing. Prints the ratio.
#include "account/desktop_auth.hpp"
#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_network_lane.hpp"
#include "fakes/fake_maker_service.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

using namespace kelvanor;
using test::kNow;

constexpr const char* kToken = "bench-token-0123456789";

struct Setup {
    test::TempAppDir dir;
    test::FakeMakerService maker;
    BenchmarkCommonsState state{[] { return kNow; }};
    json entry;
    std::string path;
    std::string submitted;
    std::filesystem::path registry_path;

    Setup() {
        const auto contribution = build_commons_contribution(test::commons_request(),
                                                             test::kPseudonym, kNow + 1000, kNow);
        if (!contribution)
            std::abort();
        entry = test::commons_export_entry(contribution->document);
        entry["server_submission_receipt"] = test::server_submission_receipt(entry, kNow);
        entry["server_submitted_at_ms"] = kNow;
        json registry = test::commons_registry(json::array({entry}));
        registry_path = dir.app_data() / "benchmark-commons" / "registry-v1.json";
        std::filesystem::create_directories(registry_path.parent_path());
        if (!write_commons_registry(registry_path, registry, kNow))
            std::abort();
        submitted = test::read_text_file(registry_path);

        path = "/api/desktop/benchmark-commons/" + entry["contribution_id"].get<std::string>() +
               "/revoke";
        const json reply = {{"revoked", true},
                            {"receipt", test::server_revocation_receipt(entry, kNow + 1)}};
        maker.script("POST", path, {200, reply.dump()});

        DesktopAuth auth;
        auth.desktop_token = SecretBytes(std::string(kToken));
        auth.saved_at_ms = 1;
        if (!save_desktop_auth(dir.app_data(), auth))
            std::abort();
    }

    ServiceRoad road() const {
        ServiceRoad r = commons_http_client();
        r.origin = maker.base_url();
        return r;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_CommonsNetworkRevoke(benchmark::State& state) {
    Setup& s = setup();
    const AppHandle app{s.dir.app_data(), nullptr, nullptr};
    const RevokeContributionNetworkRequest request{
        "kelvanor.benchmark_commons.network_revoke_request.v1", s.entry["contribution_id"],
        s.entry["document_sha256"], true};
    const auto client = [&s] { return s.road(); };
    for (auto _ : state) {
        state.PauseTiming();
        test::write_text_file(s.registry_path, s.submitted);
        state.ResumeTiming();
        auto result = revoke_benchmark_contribution_with_token(app, s.state, request, client);
        if (!result)
            state.SkipWithError(result.error().c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CommonsNetworkRevoke)->UseRealTime();

void BM_BarePost(benchmark::State& state) {
    Setup& s = setup();
    const SecretBytes token(std::string{kToken});
    HttpRequest request = service_request(s.road(), "POST", s.path, &token,
                                          std::string(R"({"confirmed_in_native_ui":true})"));
    request.follow_redirects = false;
    for (auto _ : state) {
        auto reply = http_send(request);
        if (!reply)
            state.SkipWithError(reply.error().message.c_str());
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BarePost)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_BarePost/real_time", {"BM_CommonsNetworkRevoke/real_time"});
    benchmark::Shutdown();
    return 0;
}
