// Two costs of the local-model candidate run, each against its floor in one
// run: the native exchange (inventory, then a chat reply of 1 MiB read under
// its cap and turned into the generation record) against a bare libcurl GET of
// the same 1 MiB from the same fake; and sealing plus validating a result
// against the canonical digest of the document alone.
#include "core/canonical_json.hpp"
#include "fakes/fake_ollama_server.hpp"
#include "ratio_reporter.hpp"
#include "support/scoped_environment.hpp"
#include "tolvenar/tolvenar_candidate_exchange.hpp"
#include "tolvenar/tolvenar_candidate_result_test_fixture.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

namespace {

using namespace kelvanor;

// A chat reply of exactly 1 MiB, padded in a member of its own.
std::string mebibyte_reply() {
    json reply =
        json::parse(test::FakeOllamaServer::full_reply("qwen3:8b", "{\"index_html\":\"x\"}"));
    // The empty member goes in first so that the measured size already counts its key, quotes and
    // comma. Each 'p' then adds exactly one byte: a bare size of 300 would take 1,048,276 of them
    // to reach 1,048,576.
    reply["pad"] = "";
    const std::size_t bare = reply.dump().size();
    reply["pad"] = std::string(kCandidateReplyBytes - bare, 'p');
    return reply.dump();
}

// One fake for both transfer benchmarks. main() gives it its replies before the benchmarks start.
test::FakeOllamaServer& server() {
    static test::FakeOllamaServer fake;
    return fake;
}

void BM_CandidateExchange(benchmark::State& state) {
    test::ScopedEnvironment env;
    // The generation call takes no address, only the binding, the text and the time limit, so the
    // fake is made known through OLLAMA_HOST. The variable is set before the loop and env lives
    // until the function ends.
    env.set("OLLAMA_HOST", server().host_port());
    // The model named here has to be in the tags list that main() sets, since the exchange reads
    // the inventory before it chats.
    const CandidateStackBinding binding{"local-model:ollama_native:qwen3:8b", "qwen3:8b", "native",
                                        "ollama_native"};
    for (auto _ : state) {
        auto generation =
            run_candidate_generation(binding, "Consigne publique\n", std::chrono::seconds(30));
        if (!generation)
            state.SkipWithError(generation.error().c_str());
        benchmark::DoNotOptimize(generation);
    }
}
BENCHMARK(BM_CandidateExchange)->UseRealTime()->MinTime(2.0);

std::size_t keep(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// /api/ps serves the same text as the chat route here, so a plain GET moves the same 1 MiB without
// a request body.
void BM_BareLibcurlGet(benchmark::State& state) {
    const std::string url = server().base_url() + "/api/ps";
    for (auto _ : state) {
        // A fresh handle has no open connection to reuse, so the connect is part of every
        // iteration.
        CURL* curl = curl_easy_init();
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        // The size is checked too, because a short reply would make the floor look cheaper than
        // the transfer it stands for.
        if (curl_easy_perform(curl) != CURLE_OK || reply.size() != kCandidateReplyBytes)
            state.SkipWithError("curl failed");
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BareLibcurlGet)->UseRealTime()->MinTime(2.0);

void BM_SealAndValidateResult(benchmark::State& state) {
    // One document serves all iterations, so neither building the fixture nor parsing it is timed.
    json document = test::sealed_candidate_result();
    for (auto _ : state) {
        auto sealed = seal_candidate_result(document);
        auto valid = validate_tolvenar_ollama_candidate_result(document);
        if (!sealed || !valid)
            state.SkipWithError("the result was refused");
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_SealAndValidateResult)->UseRealTime()->MinTime(2.0);

void BM_CanonicalDigestAlone(benchmark::State& state) {
    json document = test::sealed_candidate_result();
    // Removed before timing, so the digest covers the document without its seal and the loop holds
    // nothing but the digest.
    document.erase("integrity");
    for (auto _ : state) {
        auto digest = canonical_document_digest(document, FloatForm::ecmascript);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_CanonicalDigestAlone)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string reply = mebibyte_reply();
    // The replies are set before any benchmark runs. Chat and ps get the same string, which keeps
    // the two transfers equal in size.
    server().set_tags({200, test::FakeOllamaServer::tags_with({"qwen3:8b"})});
    server().set_chat({200, reply});
    server().set_ps({200, reply});
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // MinTime and UseRealTime both become part of the reported name. Changing 2.0 at a
    // registration means changing the text here as well.
    reporter.print_ratios("BM_BareLibcurlGet/min_time:2.000/real_time",
                          {"BM_CandidateExchange/min_time:2.000/real_time"}, 2);
    reporter.print_ratios("BM_CanonicalDigestAlone/min_time:2.000/real_time",
                          {"BM_SealAndValidateResult/min_time:2.000/real_time"}, 2);
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
