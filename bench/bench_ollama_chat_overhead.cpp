// What the program adds to one chat exchange: the native exchange (body
// built, reply parsed into a result, placement read from /api/ps) against the
// bare POST of the same body, with libcurl in process and with the curl tool,
// all to one loopback fake server in the same run. Prints the ratios.
#include "fakes/fake_ollama_server.hpp"
#include "ollama/ollama_chat_exchange.hpp"
#include "ollama/ollama_chat_reply.hpp"
#include "platform/process.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace kelvanor;

// Built on the first call and shared by the three benchmarks, so they all talk to one server on
// one port for the whole run.
test::FakeOllamaServer& server() {
    static test::FakeOllamaServer s;
    return s;
}

// The one source of model and prompt. The program's exchange takes it whole and body_text() builds
// the bare posts from it, so a change here keeps both sides of the ratio on the same question.
ChatExchange exchange() {
    ChatExchange e;
    e.model = "qwen3:0.6b";
    e.prompt = "Pourquoi la VRAM est importante pour un LLM local ?";
    e.limit = std::chrono::seconds(30);
    e.measured = true;
    return e;
}

// Uses the program's own request builder, so the bare posts carry its body. Both callers run it
// before their timed loop, which leaves the building cost out of their time.
std::string body_text() {
    const ChatExchange e = exchange();
    return build_ollama_chat_request(e.model, e.prompt, false, true, std::nullopt, std::nullopt)
        .dump();
}

void BM_ProgramExchange(benchmark::State& state) {
    OllamaChatEnv env = OllamaChatEnv::from_process();
    // Replaces whatever address the process environment gave, so the exchange goes to the fake
    // server and not to a real one.
    env.base_url = server().base_url();
    const ChatExchange e = exchange();
    for (auto _ : state) {
        auto r = ollama_chat_with_metrics(env, e);
        if (!r)
            state.SkipWithError(r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
// Wall time counts the wait for the server, which CPU time would leave out. It also adds
// "/real_time" to the reported name, which main() needs for its lookup.
BENCHMARK(BM_ProgramExchange)->UseRealTime();

// libcurl may hand over one reply in several pieces, so each is appended. Returning anything but
// size * n makes libcurl abort the transfer.
std::size_t keep(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void BM_LibcurlPost(benchmark::State& state) {
    const std::string url = server().base_url() + "/api/chat";
    const std::string body = body_text();
    for (auto _ : state) {
        // A new handle in each iteration starts with no cached connection, so each post pays for
        // its own connect.
        CURL* curl = curl_easy_init();
        std::string reply;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // Makes the request a POST. libcurl keeps the pointer without copying, so body has to
        // outlive the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("curl failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_LibcurlPost)->UseRealTime();

void BM_CurlToolPost(benchmark::State& state) {
    ProcessCommand command;
    command.program = "curl";
    // With -f an HTTP error status gives a non-zero exit code, which the loop tests. "@-" reads
    // the body from stdin, and --data-binary sends it unaltered.
    command.args = {"-fsS",          "-H", "Content-Type: application/json",
                    "--data-binary", "@-", server().base_url() + "/api/chat"};
    command.stdin_bytes = body_text();
    for (auto _ : state) {
        auto out = run_process_with_timeout(command, std::chrono::seconds(30), "curl");
        if (!out || out->exit_code != 0)
            state.SkipWithError("curl tool failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CurlToolPost)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Skips aggregate rows such as means. The accumulated time covers the whole run, so 0.5 s over
    // 1000 iterations is stored as 0.0005. A repeated name overwrites the earlier value.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                per_iteration[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> per_iteration;
};

} // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.per_iteration;
    // Prints nothing when a name is absent, as when a filter left that benchmark out, or when the
    // divisor is zero.
    auto ratio = [&](const char* a, const char* b) {
        auto ia = t.find(a);
        auto ib = t.find(b);
        if (ia != t.end() && ib != t.end() && ib->second > 0)
            std::printf("%s / %s = %.2f\n", a, b, ia->second / ib->second);
    };
    ratio("BM_ProgramExchange/real_time", "BM_LibcurlPost/real_time");
    ratio("BM_ProgramExchange/real_time", "BM_CurlToolPost/real_time");
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
