// The image benchmark preflight (probe, checkpoint catalog at its 256 KiB cap,
// queue counter) against the floor: three bare libcurl GETs of the same
// answers from the same loopback fake ComfyUI, in one run. Prints the ratio.
#include "fakes/fake_comfyui.hpp"
#include "image/image_benchmark_plan.hpp"
#include "ratio_reporter.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

namespace {

using namespace kelvanor;

// A catalog of 300 names padded with blanks to exactly 262,144 bytes.
std::string catalog_at_cap() {
    std::string body = "[";
    for (int i = 0; i < 300; ++i)
        body += (i ? ",\"" : "\"") + std::string("models/sd-") + std::to_string(100000 + i) +
                ".safetensors\"";
    // One byte is held back for the closing bracket. The opening bracket and the 300 quoted names
    // with their commas take 9,300 bytes, so 252,843 blanks follow and the bracket brings the body
    // to 262,144. Blanks there are legal JSON whitespace, so the list still parses.
    body.append(256 * 1024 - 1 - body.size(), ' ');
    return body + "]";
}

test::FakeComfyUI& comfy() {
    static test::FakeComfyUI fake;
    // A static initialised by a lambda, so the answers are scripted once, on the first call, and
    // both benchmarks then share one server and the same bodies.
    static const bool scripted = [] {
        fake.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
        fake.script("GET", "/models/checkpoints", {200, catalog_at_cap()});
        fake.script("GET", "/prompt", {200, R"({"exec_info":{"queue_remaining":0}})"});
        return true;
    }();
    (void)scripted;
    return fake;
}

void BM_Preflight(benchmark::State& state) {
    // Asking for the port here starts and scripts the fake before the timed loop.
    const ImageBenchmarkRequest request{static_cast<std::uint16_t>(comfy().port()), std::nullopt};
    for (auto _ : state) {
        auto plan = plan_comfyui_image_benchmark(request);
        // A plan that ends in another status may have skipped some of the requests, so its time
        // would not compare with the three GETs.
        if (!plan || plan->status != "ready")
            state.SkipWithError("the preflight did not plan");
        benchmark::DoNotOptimize(plan);
    }
}
// Wall time counts the waits for replies, which CPU time would miss. It also adds "/real_time" to
// the name, which the ratio lookup in main has to spell out.
BENCHMARK(BM_Preflight)->UseRealTime();

std::size_t keep(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    // libcurl treats any count other than the bytes it handed over as a write error and ends the
    // transfer.
    return size * n;
}

void BM_ThreeLibcurlGets(benchmark::State& state) {
    const std::string base = "http://127.0.0.1:" + std::to_string(comfy().port());
    for (auto _ : state) {
        for (const char* path : {"/system_stats", "/models/checkpoints", "/prompt"}) {
            // A new handle for each GET means no connection is reused: every request pays for its
            // own connect.
            CURL* curl = curl_easy_init();
            std::string reply;
            const std::string url = base + path;
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            if (curl_easy_perform(curl) != CURLE_OK)
                state.SkipWithError("curl failed");
            curl_easy_cleanup(curl);
            benchmark::DoNotOptimize(reply);
        }
    }
}
BENCHMARK(BM_ThreeLibcurlGets)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Done up front because the first curl_easy_init would otherwise do this setup inside a timed
    // loop.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_ThreeLibcurlGets/real_time", {"BM_Preflight/real_time"});
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
