/*
 * Tests the exchange with Ollama at two levels. The functions for inventory matching, reply
 * reading and the request body are called directly on small JSON values, while
 * run_candidate_generation is driven end to end against a fake server that OLLAMA_HOST is pointed
 * at for the length of a test. Those end-to-end tests look at both sides: the result or error text
 * handed back, and the requests the fake recorded. The fake's tags reply must list the model
 * before a chat can happen, so tests of the chat set it first and tests of the inventory leave the
 * model out.
 */
#include "tolvenar/tolvenar_candidate_exchange.hpp"

#include "core/canonical_json.hpp"
#include "fakes/fake_ollama_server.hpp"
#include "support/scoped_environment.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::FakeOllamaServer;
using test::FakeReply;

// Derives environment and id from the runtime so that the parts agree: "wsl" with the default
// model gives "local-model:ollama_wsl:qwen3:8b". A runtime other than "wsl", such as the "cloud"
// used further down, gets ollama_native, which lets a test present an unknown road with otherwise
// ordinary members.
CandidateStackBinding binding(std::string runtime, std::string model = "qwen3:8b") {
    const std::string environment = runtime == "wsl" ? "ollama_wsl" : "ollama_native";
    return {"local-model:" + environment + ":" + model, model, runtime, environment};
}

// A reply whose body is exactly `size` bytes, padded in a member of its own.
std::string reply_of_size(std::size_t size) {
    // The empty pad is put in before measuring, so its key, quotes and comma are already part of
    // bare. From there each 'p' adds exactly one byte, since it needs no escape. The requested
    // size must be at least bare, because the subtraction is unsigned and would wrap.
    json reply = json::parse(FakeOllamaServer::full_reply("qwen3:8b", R"({"index_html":"x"})"));
    reply["pad"] = "";
    const std::size_t bare = reply.dump().size();
    reply["pad"] = std::string(size - bare, 'p');
    return reply.dump();
}

TEST(TolvenarCandidateExchange, InventoryPresence) {
    struct Case {
        const char* tags;
        const char* model;
        bool present;
    };
    // A name without a tag has to match up to the colon and not as a mere prefix: "qwen3" finds
    // "qwen3:8b" but not "qwen3-coder:8b". The last three rows give models as an object, no models
    // at all and an array as root; each must read as "not listed" without an exception.
    const Case cases[] = {
        {R"({"models":[{"name":"qwen3:8b"}]})", "qwen3", true},
        {R"({"models":[{"name":"qwen3:8b"}]})", "qwen3:14b", false},
        {R"({"models":[{"name":"Qwen3:8B"}]})", "  qwen3:8b\n", true},
        {R"({"models":[{"name":" qwen3:8b "}]})", "QWEN3:8b", true},
        {R"({"models":[{"name":"qwen3-coder:8b"}]})", "qwen3", false},
        {R"({"models":[{"model":"qwen3:8b"}]})", "qwen3:8b", true},
        // `model` speaks only when `name` is absent.
        {R"({"models":[{"name":7,"model":"qwen3:8b"}]})", "qwen3:8b", false},
        {R"({"models":[{"name":"a"},{"name":"qwen3:8b"}]})", "qwen3:8b", true},
        {R"({"models":{"name":"qwen3:8b"}})", "qwen3:8b", false},
        {R"({})", "qwen3:8b", false},
        {R"([{"name":"qwen3:8b"}])", "qwen3:8b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tags) + " / " + c.model);
        EXPECT_EQ(ollama_tags_contain_model(json::parse(c.tags), c.model), c.present);
    }
}

TEST(TolvenarCandidateExchange, ChatReplyReading) {
    // Exactly as long as the output budget, so the row using it alone must pass and the row adding
    // one "a" must fail.
    const std::string budget(kCandidateOutputBudgetBytes, 'a');
    struct Case {
        const char* name;
        json reply;
        const char* error;
    };
    // A null error means the reply is accepted. Only an explicit false in done makes a reply
    // incomplete, a missing one does not, and text may come from message.content or from response.
    // An error refuses the reply only when it is a string, even though usable content stands
    // beside it.
    const Case cases[] = {
        {"done absent", {{"message", {{"content", "x"}}}}, nullptr},
        {"response member", {{"response", "x"}, {"done", true}}, nullptr},
        {"at budget", {{"message", {{"content", budget}}}}, nullptr},
        {"over budget",
         {{"message", {{"content", budget + "a"}}}},
         "La soumission Ollama depasse le budget de sortie."},
        {"blank", {{"message", {{"content", " \n\t "}}}}, "Ollama n'a retourne aucune soumission."},
        {"content a number",
         {{"message", {{"content", 5}}}},
         "Ollama n'a retourne aucune soumission."},
        {"done false",
         {{"message", {{"content", "x"}}}, {"done", false}},
         "La generation candidate Ollama est incomplete."},
        {"string error",
         {{"message", {{"content", "x"}}}, {"error", "boom"}},
         "Ollama a refuse la generation candidate."},
        {"error object ignored", {{"message", {{"content", "x"}}}, {"error", {{"a", 1}}}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = parse_ollama_chat_reply(c.reply, std::chrono::milliseconds(40));
        // Success is mapped to an empty text, so one comparison covers both outcomes and a failure
        // prints the unexpected error.
        EXPECT_EQ(read ? std::string() : read.error(), c.error ? c.error : "");
    }
    // Unusable counters do not cost the reply: a negative count and the float 7.0 both read as 0.
    // Ollama gives durations in nanoseconds and they are cut, not rounded, so 2999999 becomes 2 ms
    // and 3000000 becomes 3 ms.
    const auto counted = parse_ollama_chat_reply(
        json::parse(R"({"message":{"content":" x "},"prompt_eval_count":-1,"eval_count":7.0,
            "eval_duration":2999999,"total_duration":3000000})"),
        std::chrono::milliseconds(0));
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->content, " x ");
    EXPECT_EQ(counted->prompt_eval_count, 0u);
    EXPECT_EQ(counted->eval_count, 0u);
    EXPECT_EQ(counted->eval_duration_ms, 2u);
    EXPECT_EQ(counted->total_duration_ms, 3u);
    // An elapsed time of 0 ms is reported as 1. The validator of the result document refuses a
    // duration of zero, so a very fast exchange must not produce one.
    EXPECT_EQ(counted->duration_ms, 1u);
}

TEST(TolvenarCandidateExchange, ChatBodyIsCompactSortedWithIntegerTemperature) {
    // The whole text is compared, so a changed option or an extra key fails here. The model goes
    // out as given, with its capital and trailing blank, although the inventory lookup ignores
    // both. Sorting applies to keys only: game_js comes first under properties, but the required
    // array keeps its own order.
    const std::string text = canonical_text(build_ollama_chat_body("Qwen3:8b ", "Bonjour\n"));
    EXPECT_EQ(
        text,
        R"({"format":{"additionalProperties":false,"properties":{"game_js":{"type":"string"},)"
        R"("index_html":{"type":"string"},"styles_css":{"type":"string"}},"required":)"
        R"(["index_html","styles_css","game_js"],"type":"object"},"keep_alive":"2m",)"
        R"("messages":[{"content":"Bonjour\n","role":"user"}],"model":"Qwen3:8b ",)"
        R"("options":{"num_ctx":16384,"num_predict":8192,"seed":42,"temperature":0},)"
        R"("stream":false,"think":false})");
}

// Each scripted reply on both roads: the program's own client and real curl
// through the shell runner, against the same fake.
TEST(TolvenarCandidateExchange, ScriptedRepliesOnBothRoads) {
    FakeOllamaServer fake;
    test::ScopedEnvironment env;
    env.set("OLLAMA_HOST", fake.host_port());
    // The inventory lists the model for each case, so every run gets as far as the chat and only
    // the scripted chat reply varies.
    fake.set_tags({200, FakeOllamaServer::tags_with({"llama3:8b", "qwen3:8b"})});
    const std::string content = test::reference_candidate_reply();

    struct Case {
        const char* name;
        FakeReply chat;
        const char* native_error; // nullptr: a generation
        const char* wsl_error;    // a prefix; nullptr: a generation
    };
    // On the curl road a transport failure is recognised by curl's exit code: 22 for an HTTP error
    // status, 63 for a body over the size limit, 28 for a timeout. Failures found in a body that
    // did arrive, such as done being false, carry the same text on both roads. The slow reply
    // waits 2500 ms against a limit of 1 s, well inside the 5 s grace, so curl ends by itself and
    // reports 28 before the program would kill it.
    const Case cases[] = {
        {"good reply", {200, FakeOllamaServer::full_reply("qwen3:8b", content)}, nullptr, nullptr},
        {"404",
         {404, R"({"error":"model not found"})"},
         "Ollama local a refuse generation candidate (404 Not Found).",
         "generation Ollama WSL a echoue: curl: (22)"},
        {"500",
         {500, R"({"error":"boom"})"},
         "Ollama local a refuse generation candidate (500 Internal Server Error).",
         "generation Ollama WSL a echoue: curl: (22)"},
        {"1 MiB body", {200, reply_of_size(kCandidateReplyBytes)}, nullptr, nullptr},
        {"1 MiB and one byte",
         {200, reply_of_size(kCandidateReplyBytes + 1)},
         "Reponse generation candidate trop volumineuse.",
         "generation Ollama WSL a echoue: curl: (63)"},
        {"not done",
         {200, R"({"message":{"content":"x"},"done":false})"},
         "La generation candidate Ollama est incomplete.",
         "La generation candidate Ollama est incomplete."},
        {"string error",
         {200, R"({"message":{"content":"x"},"error":"no"})"},
         "Ollama a refuse la generation candidate.",
         "Ollama a refuse la generation candidate."},
        {"not JSON",
         {200, "<html>", "text/html"},
         "Reponse generation candidate non JSON.",
         "Reponse generation Ollama WSL non JSON."},
        {"slower than the limit",
         {200, FakeOllamaServer::full_reply("qwen3:8b", content), "application/json",
          std::chrono::milliseconds(2500)},
         "Generation Ollama locale impossible: ",
         "generation Ollama WSL a echoue: curl: (28)"},
    };
    for (const char* runtime : {"native", "wsl"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(runtime) + " " + c.name);
            fake.set_chat(c.chat);
            // Counted before the run, so that the check after it can demand exactly one more chat
            // request, also when the run failed. A retry would show up as two.
            const auto before = fake.chat_bodies().size();
            const auto result = run_candidate_generation(binding(runtime), "Consigne publique\n",
                                                         std::chrono::seconds(1));
            const char* expected = std::string(runtime) == "wsl" ? c.wsl_error : c.native_error;
            if (expected == nullptr) {
                ASSERT_TRUE(result) << result.error();
                EXPECT_GE(result->duration_ms, 1u);
                // The padded 1 MiB reply also succeeds but carries another content, so the text is
                // compared for this case only.
                if (std::string(c.name) == "good reply") {
                    EXPECT_EQ(result->content, content);
                }
                EXPECT_EQ(result->eval_count, 100u);
                EXPECT_EQ(result->total_duration_ms, 3200u);
            } else {
                ASSERT_FALSE(result);
                EXPECT_TRUE(result.error().starts_with(expected)) << result.error();
            }
            ASSERT_EQ(fake.chat_bodies().size(), before + 1);
            // The fake's last body must equal the canonical text byte for byte on both roads,
            // which also shows that passing through the shell leaves the prompt's trailing newline
            // intact.
            EXPECT_EQ(fake.chat_bodies().back(),
                      canonical_text(build_ollama_chat_body("qwen3:8b", "Consigne publique\n")));
        }
    }
    // One inventory for each run: 9 cases on 2 roads make 18 requests.
    EXPECT_EQ(fake.tags_requests(), 2 * static_cast<int>(std::size(cases)));
}

TEST(TolvenarCandidateExchange, NoChatWithoutTheModelOrAwayFromLoopback) {
    FakeOllamaServer fake;
    test::ScopedEnvironment env;
    env.set("OLLAMA_HOST", fake.host_port());
    fake.set_tags({200, FakeOllamaServer::tags_with({"llama3:8b"})});
    EXPECT_EQ(run_candidate_generation(binding("native"), "p", std::chrono::seconds(5)).error(),
              "Le modele Ollama selectionne n'est pas installe dans ce runtime.");
    EXPECT_EQ(run_candidate_generation(binding("wsl"), "p", std::chrono::seconds(5)).error(),
              "Le modele Ollama selectionne n'est pas installe dans WSL.");
    // A body that is valid JSON but not an object counts as an inventory without the model, not as
    // a failure of its own.
    fake.set_tags({200, "[]"});
    EXPECT_EQ(run_candidate_generation(binding("native"), "p", std::chrono::seconds(5)).error(),
              "Le modele Ollama selectionne n'est pas installe dans ce runtime.");
    fake.set_tags({503, "{}"});
    EXPECT_EQ(run_candidate_generation(binding("native"), "p", std::chrono::seconds(5)).error(),
              "Ollama local a refuse inventaire (503 Service Unavailable).");
    // The status is accepted across the 2xx range: 299 goes on to the body, whose empty object
    // lists no model, while the 503 above is refused by its status alone.
    fake.set_tags({299, "{}"});
    EXPECT_EQ(run_candidate_generation(binding("native"), "p", std::chrono::seconds(5)).error(),
              "Le modele Ollama selectionne n'est pas installe dans ce runtime.");
    // None of the five runs so far may have sent a prompt, since each one stopped at its
    // inventory.
    EXPECT_TRUE(fake.chat_bodies().empty());
    const int inventories = fake.tags_requests();

    for (const char* host : {"192.168.1.20:11434", "http://ollama.example:11434", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        env.set("OLLAMA_HOST", host);
        for (const char* runtime : {"native", "wsl"})
            EXPECT_EQ(
                run_candidate_generation(binding(runtime), "p", std::chrono::seconds(5)).error(),
                "Le runtime Ollama candidat n'est pas disponible sur cet hote.");
    }
    EXPECT_EQ(run_candidate_generation(binding("cloud"), "p", std::chrono::seconds(5)).error(),
              "Le runtime Ollama candidat n'est pas disponible sur cet hote.");
    EXPECT_EQ(fake.tags_requests(), inventories);
}

TEST(TolvenarCandidateExchange, UnreachableOllamaIsNamedByItsStep) {
    std::string port;
    {
        // The fake lives only inside this block. It supplies a port number that was just in use,
        // and its end leaves nothing of this test listening there.
        FakeOllamaServer gone;
        port = std::to_string(gone.port());
    }
    test::ScopedEnvironment env;
    env.set("OLLAMA_HOST", "127.0.0.1:" + port);
    EXPECT_TRUE(run_candidate_generation(binding("native"), "p", std::chrono::seconds(5))
                    .error()
                    .starts_with("Inventaire Ollama local inaccessible: "));
    // Exit code 7 is curl's failure to connect. The error names the inventory because that request
    // goes first, so an unreachable server never gets to the generation step.
    EXPECT_TRUE(run_candidate_generation(binding("wsl"), "p", std::chrono::seconds(5))
                    .error()
                    .starts_with("inventaire Ollama WSL a echoue: curl: (7)"));
}

} // namespace
} // namespace kelvanor
