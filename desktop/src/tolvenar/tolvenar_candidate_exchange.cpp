/*
 * Asks an Ollama server on this machine for one candidate submission, through the HTTP client for
 * a native runtime or through curl in a WSL shell. run_candidate_generation chooses the road. Both
 * first read /api/tags and stop if the bound model is not listed, then post one unstreamed chat
 * request. Both end in parse_ollama_chat_reply, so a submission is accepted by the same rules
 * whichever road brought it. Failures travel as Result texts, and TRY hands them up at once.
 */
#include "tolvenar/tolvenar_candidate_exchange.hpp"

#include "agents/hermes_answers.hpp"
#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "ollama/ollama_chat_address.hpp"
#include "ollama/terminal_text.hpp"
#include "platform/http/http_client.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvanor {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by an unknown runtime and by an Ollama address that is malformed or not local.
constexpr std::string_view kNotOnThisHost =
    "Le runtime Ollama candidat n'est pas disponible sur cet hote.";
constexpr std::size_t kCurlErrorBytes = 16384;
constexpr std::size_t kCurlErrorExcerptChars = 300;

// Fixed scripts: the host, the limit and the address arrive as $1..$3 and the
// body on standard input, never spliced into the text.
constexpr std::string_view kTagsScript =
    R"(exec curl -fsS --noproxy "$1" --max-filesize 1048576 --max-time "$2" "$3")";
// exec puts curl in the shell's place, so the exit code seen by the caller is curl's own. -f turns
// an HTTP error status into a non-zero exit, -sS hides the progress meter but keeps the error text
// on stderr, and --data-binary sends the body without touching its line breaks.
constexpr std::string_view kChatScript =
    R"(exec curl -fsS --noproxy "$1" --max-filesize 1048576 --max-time "$2" )"
    R"(-H 'Content-Type: application/json' --data-binary @- "$3")";

// The host is kept apart from the URL because curl's --noproxy wants the bare host.
struct OllamaAddress {
    std::string base_url;
    std::string host;
};

// Ollama's own setting, accepted only when it names this machine: the result
// states that nothing but loopback Ollama was asked.
Result<OllamaAddress> loopback_ollama_address() {
    OllamaAddress address{ollama_base_url(), {}};
    const auto parts = parse_url(address.base_url);
    if (!parts || !is_local_machine_host(parts->host))
        return fail(std::string(kNotOnThisHost));
    address.host = parts->host;
    return address;
}

// Callers turn an empty answer into 0, so a reply that is not an object or lacks a counter does
// not fail the generation.
std::optional<std::uint64_t> whole_member(const json& reply, std::string_view key) {
    const auto it = reply.is_object() ? reply.find(key) : reply.end();
    return json_whole_count(it == reply.end() ? nullptr : &*it);
}

// Partial milliseconds are cut off, so a very quick exchange can read 0; parse_ollama_chat_reply
// raises that to 1.
std::uint64_t elapsed_ms(Clock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    return static_cast<std::uint64_t>(ms.count());
}

// The JSON library's exceptions are caught here because the native road, unlike the WSL one, runs
// outside any try block in run_candidate_generation.
Result<std::string> compact_body(const json& body, std::string_view label) {
    try {
        return canonical_text(body);
    } catch (const json::exception& e) {
        return fail("Requete " + std::string(label) + " invalide: " + e.what());
    }
}

// One native reply: its body under the cap, a 2xx status, one JSON value.
Result<json> read_ollama_loopback_reply(const HttpResult& sent, std::string_view label,
                                        std::string_view send_failure) {
    const std::string name(label);
    if (!sent) {
        // Size is tested first so that an oversized reply keeps its own message even if its
        // response had already started.
        if (sent.error().kind == HttpErrorKind::too_large)
            return fail("Reponse " + name + " trop volumineuse.");
        // A reply that broke off midway is told apart from a server that was not reached; only the
        // latter gets the caller's send_failure text.
        if (sent.error().response_started)
            return fail("Reponse " + name + " illisible: " + sent.error().message);
        return fail(std::string(send_failure) + sent.error().message);
    }
    if (sent->status < 200 || sent->status > 299)
        return fail("Ollama local a refuse " + name + " (" + http_status_text(sent->status) + ").");
    auto value = parse_json_strict(sent->body);
    if (!value)
        return fail("Reponse " + name + " non JSON.");
    return value;
}

// The proxy is switched off so that a proxy setting cannot carry a loopback request off this
// machine. The time limit belongs to one request: with 300 seconds, inventory and chat on the
// native road may each take up to 300.
HttpRequest loopback_request(std::string url, std::chrono::seconds limit) {
    HttpRequest request;
    request.url = std::move(url);
    request.allow_proxy = false;
    request.total_timeout = limit;
    request.max_reply_bytes = kCandidateReplyBytes;
    return request;
}

Result<CandidateGeneration> native_ollama_exchange(const OllamaAddress& address,
                                                   const CandidateStackBinding& binding,
                                                   const std::string& prompt,
                                                   std::chrono::seconds limit) {
    if (!http_client_available())
        return fail("Client Ollama local indisponible: libcurl ne demarre pas.");
    const auto tags = TRY(read_ollama_loopback_reply(
        http_send(loopback_request(address.base_url + "/api/tags", limit)), "inventaire",
        "Inventaire Ollama local inaccessible: "));
    if (!ollama_tags_contain_model(tags, binding.model))
        return fail("Le modele Ollama selectionne n'est pas installe dans ce runtime.");

    // Started after the inventory, so the reported duration leaves out the model lookup.
    const auto started = Clock::now();
    auto chat = loopback_request(address.base_url + "/api/chat", limit);
    chat.method = "POST";
    chat.headers = {{"Content-Type", "application/json"}};
    chat.body =
        TRY(compact_body(build_ollama_chat_body(binding.model, prompt), "generation candidate"));
    const auto reply = TRY(read_ollama_loopback_reply(http_send(chat), "generation candidate",
                                                      "Generation Ollama locale impossible: "));
    return parse_ollama_chat_reply(reply, std::chrono::milliseconds(elapsed_ms(started)));
}

// Filled by the child's output callback and read by the waiting code; the mutex guards all the
// other fields.
struct CurlCapture {
    std::mutex mutex;
    std::string out;
    std::string err;
    bool out_over_cap = false;
};

// One curl exchange through the shell runner. Both pipes are drained under
// their caps; every way out kills, reaps and joins (the child's owner does it
// when an early return drops it).
Result<json> wsl_curl_request(const OllamaAddress& address, std::string_view path,
                              const std::optional<json>& body, std::chrono::seconds limit,
                              std::chrono::seconds grace, std::string_view label) {
    const std::string name(label);
    std::optional<std::string> body_text;
    // The body is serialized before a process exists, so a bad request fails without starting one.
    if (body)
        body_text = TRY(compact_body(*body, label));
    auto command = TRY(build_wsl_sh_command({}, body ? kChatScript : kTagsScript));
    // The order of these three pushes is fixed by the scripts: host as $1, seconds as $2, full
    // address as $3.
    command.args.push_back(address.host);
    command.args.push_back(std::to_string(limit.count()));
    command.args.push_back(address.base_url + std::string(path));
    command.stdin_bytes = std::move(body_text);

    // Shared ownership: the callback holds its own copy, so the buffers stay alive for as long as
    // the callback does.
    auto capture = std::make_shared<CurlCapture>();
    const auto started = Clock::now();
    auto child = TRY(ChildProcess::start(
        std::move(command), label,
        [capture](ChildProcess::Stream stream, std::string_view bytes) {
            std::lock_guard lock(capture->mutex);
            const bool out = stream == ChildProcess::Stream::out;
            std::string& sink = out ? capture->out : capture->err;
            const std::size_t cap = out ? kCandidateReplyBytes : kCurlErrorBytes;
            // The min keeps this unsigned subtraction from wrapping. With 16000 bytes of stderr
            // held under the 16384 cap, room is 384, and a 4096-byte chunk adds only its first
            // 384.
            const std::size_t room = cap - std::min(cap, sink.size());
            // A reply that exactly fills the cap is still good; one byte more sets the flag.
            // Surplus stderr is dropped without failing, since it only feeds an error excerpt.
            if (bytes.size() > room && out)
                capture->out_over_cap = true;
            sink.append(bytes.substr(0, std::min(room, bytes.size())));
        },
        4096));
    // Past the cap the reply is refused whatever follows: stop reading it.
    const auto ending =
        TRY(child.wait_until(started + limit + grace, ChildProcess::kPollInterval, [&] {
            std::lock_guard lock(capture->mutex);
            return capture->out_over_cap ? ChildProcess::Tick::stop
                                         : ChildProcess::Tick::keep_waiting;
        }));
    std::lock_guard lock(capture->mutex);
    if (ending.end == ChildProcess::End::deadline)
        return fail(name + " stoppe apres " + std::to_string((limit + grace).count()) +
                    " secondes.");
    // Tested before the exit code: a child stopped for passing the cap did not end by itself, and
    // its code would hide the real reason.
    if (capture->out_over_cap)
        return fail("Sortie " + name + " trop volumineuse.");
    if (ending.exit_code != 0) {
        // The bytes may be invalid UTF-8 or cut inside a character by the cap, so they are
        // repaired before being shortened by characters.
        const std::string err = lossy_utf8(capture->err);
        const auto excerpt = first_chars(trim_white_space(err), kCurlErrorExcerptChars);
        if (excerpt.empty())
            return fail(name + " a echoue.");
        return fail(name + " a echoue: " + std::string(excerpt));
    }
    auto value = parse_json_strict(capture->out);
    if (!value)
        return fail("Reponse " + name + " non JSON.");
    return value;
}

Result<CandidateGeneration> wsl_ollama_exchange(const OllamaAddress& address,
                                                const CandidateStackBinding& binding,
                                                const std::string& prompt,
                                                std::chrono::seconds limit,
                                                const CandidateExchangeLimits& limits) {
    // The inventory runs under its own limit, not the generation's.
    const auto tags = TRY(wsl_curl_request(address, "/api/tags", std::nullopt, limits.wsl_inventory,
                                           limits.wsl_grace, "inventaire Ollama WSL"));
    if (!ollama_tags_contain_model(tags, binding.model))
        return fail("Le modele Ollama selectionne n'est pas installe dans WSL.");
    const auto started = Clock::now();
    const auto reply =
        TRY(wsl_curl_request(address, "/api/chat", build_ollama_chat_body(binding.model, prompt),
                             limit, limits.wsl_grace, "generation Ollama WSL"));
    return parse_ollama_chat_reply(reply, std::chrono::milliseconds(elapsed_ms(started)));
}

} // namespace

// The schema asks for exactly three text members, and stream is off so that the whole answer comes
// as the single JSON value the reply readers expect. Temperature 0 with a fixed seed makes runs as
// repeatable as the model allows. In Ollama the prompt and the output share num_ctx: with 8192 of
// 16384 tokens reserved for output, about 8192 remain for the prompt.
json build_ollama_chat_body(std::string_view model, std::string_view prompt) {
    const json text = {{"type", "string"}};
    return {
        {"format",
         {{"type", "object"},
          {"properties", {{"index_html", text}, {"styles_css", text}, {"game_js", text}}},
          {"required", {"index_html", "styles_css", "game_js"}},
          {"additionalProperties", false}}},
        {"keep_alive", "2m"},
        {"messages", json::array({{{"content", prompt}, {"role", "user"}}})},
        {"model", model},
        {"options", {{"num_ctx", 16384}, {"num_predict", 8192}, {"seed", 42}, {"temperature", 0}}},
        {"stream", false},
        {"think", false},
    };
}

bool ollama_tags_contain_model(const json& tags_reply, std::string_view model) {
    const std::string wanted = ascii_lower(trim_white_space(model));
    const json* models = find_json_pointer(tags_reply, "/models");
    if (models == nullptr || !models->is_array())
        return false;
    // Without a tag the wanted name matches any tag: "hermes3" accepts "hermes3:latest" and
    // "hermes3:8b". With a tag it must match whole, so "qwen3:8b" does not accept "qwen3:latest".
    const bool untagged = wanted.find(':') == std::string::npos;
    return std::any_of(models->begin(), models->end(), [&](const json& entry) {
        if (!entry.is_object())
            return false;
        // `model` speaks only for an entry without `name`.
        auto it = entry.find("name");
        if (it == entry.end())
            it = entry.find("model");
        // An entry whose name is present but not a string is skipped; it does not fall back to
        // model.
        if (it == entry.end() || !it->is_string())
            return false;
        const std::string name = ascii_lower(trim_white_space(it->get_ref<const std::string&>()));
        return name == wanted || (untagged && name.substr(0, name.find(':')) == wanted);
    });
}

Result<CandidateGeneration> parse_ollama_chat_reply(const json& reply,
                                                    std::chrono::milliseconds elapsed) {
    if (const json* error = find_json_pointer(reply, "/error"); error && error->is_string())
        return fail("Ollama a refuse la generation candidate.");
    // Only an explicit false counts as incomplete; a reply without "done" goes on.
    if (const json* done = find_json_pointer(reply, "/done");
        done && done->is_boolean() && !done->get<bool>())
        return fail("La generation candidate Ollama est incomplete.");
    const json* text = find_json_pointer(reply, "/message/content");
    // The fallback is for a missing or non-text content only. A blank content stays chosen and is
    // refused just below, even if "response" holds text.
    if (text == nullptr || !text->is_string())
        text = find_json_pointer(reply, "/response");
    if (text == nullptr || !text->is_string() ||
        trim_white_space(text->get_ref<const std::string&>()).empty())
        return fail("Ollama n'a retourne aucune soumission.");
    // Counted in bytes, not characters, and exactly 524288 still passes.
    if (text->get_ref<const std::string&>().size() > kCandidateOutputBudgetBytes)
        return fail("La soumission Ollama depasse le budget de sortie.");
    CandidateGeneration generation;
    // A generation that answered took time: a sub-millisecond reading is one
    // millisecond, never the 0 that a result may not hold.
    generation.duration_ms =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(elapsed.count()));
    // Kept as received: trimming served only to detect a blank answer.
    generation.content = text->get<std::string>();
    generation.prompt_eval_count = whole_member(reply, "prompt_eval_count").value_or(0);
    generation.eval_count = whole_member(reply, "eval_count").value_or(0);
    // Ollama reports durations in nanoseconds; the division drops the remainder, so 1234567890
    // becomes 1234 ms.
    generation.eval_duration_ms = whole_member(reply, "eval_duration").value_or(0) / 1'000'000;
    generation.total_duration_ms = whole_member(reply, "total_duration").value_or(0) / 1'000'000;
    return generation;
}

Result<CandidateGeneration> run_candidate_generation(const CandidateStackBinding& binding,
                                                     const std::string& prompt,
                                                     std::chrono::seconds limit,
                                                     const CandidateExchangeLimits& limits) {
    // An unknown runtime is refused before the address is read or a request sent, which leaves
    // exactly two roads below.
    if (binding.runtime != "native" && binding.runtime != "wsl")
        return fail(std::string(kNotOnThisHost));
    const auto address = TRY(loopback_ollama_address());
    if (binding.runtime == "native")
        return native_ollama_exchange(address, binding, prompt, limit);
    // Exceptions raised while driving the WSL child become an ordinary failure here, so the caller
    // handles one kind of error.
    try {
        return wsl_ollama_exchange(address, binding, prompt, limit, limits);
    } catch (const std::exception& e) {
        return fail(std::string("Generation Ollama WSL interrompue: ") + e.what());
    }
}

} // namespace kelvanor
