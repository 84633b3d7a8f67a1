/*
 * Posts a chat body to Ollama by running curl through the WSL script runner, then asks the same
 * server where the model was placed. Output is gathered by a callback into a shared, locked buffer
 * while the caller waits for the end, the deadline or an oversized reply. A failure of the chat is
 * returned as an error, whereas a failure of the placement query only leaves the result without
 * placement. Both steps draw on one time limit.
 */
#include "ollama/ollama_chat_wsl.hpp"

#include "core/console_text.hpp"
#include "core/limits.hpp"
#include "core/plain_text.hpp"
#include "ollama/ollama_chat_address.hpp"
#include "ollama/terminal_text.hpp"
#include "platform/wsl_runner.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

namespace kelvanor {
namespace {

constexpr std::string_view kLabel = "API Ollama WSL";

// The scripts are constants; the time limit and the address arrive as
// positional parameters and the body on standard input.
constexpr std::string_view kChatScript =
    "curl -fsS --max-time \"$1\" -H 'Content-Type: application/json' --data-binary @- \"$2\"";
// The -f option turns an HTTP error into a failing exit code, and -S still prints the message that
// -s would hide.
constexpr std::string_view kPsScript = "curl -fsS --max-time 10 \"$1\"";
// The placement query's own bound, within what the exchange has left.
constexpr std::chrono::milliseconds kPsLimit{12000};

// A proxy must never see a loopback exchange.
std::map<std::string, std::string> loopback_without_proxy() {
    // Both spellings of the variable are set because programs differ in which one they read.
    const std::string local = "127.0.0.1,localhost,::1";
    return {{"NO_PROXY", local}, {"no_proxy", local}};
}

// Filled by the output callback and read by the waiting code, so each access takes the mutex.
struct Capture {
    std::mutex mutex;
    std::string out;
    std::string err;
    bool out_over_cap = false;
};

} // namespace

WslChatOptions default_wsl_chat_options() {
    return {ollama_base_url(), limits::kOllamaReplyBytes};
}

Result<BenchmarkResult> wsl_ollama_chat(std::string_view model, std::string_view prompt,
                                        const json& body, std::chrono::seconds limit,
                                        std::string_view execution_mode,
                                        const WslChatOptions& options) {
    // Taken before the body is built, so the elapsed time handed to the parser spans serialising,
    // starting the child and decoding the reply.
    const auto started = std::chrono::steady_clock::now();
    std::string body_text;
    // dump() throws when a string in the body is not valid UTF-8; this turns it into an ordinary
    // failure.
    try {
        body_text = body.dump();
    } catch (const json::exception& e) {
        return fail("Requête API Ollama WSL illisible: " + std::string(e.what()));
    }
    WslScriptInputs inputs;
    // curl receives the same limit in seconds that the wait below enforces on the child.
    inputs.args = {std::to_string(limit.count()), options.base_url + "/api/chat"};
    inputs.env = loopback_without_proxy();
    inputs.stdin_bytes = std::move(body_text);

    // The callback holds its own reference, so the buffer lives as long as either side needs it.
    auto capture = std::make_shared<Capture>();
    const std::size_t cap = options.reply_cap;
    const auto limit_start = std::chrono::steady_clock::now();
    auto child = TRY(ChildProcess::start(
        wsl_script_command(kChatScript, {}, std::move(inputs)), kLabel,
        [capture, cap](ChildProcess::Stream stream, std::string_view bytes) {
            std::lock_guard lock(capture->mutex);
            std::string& sink = stream == ChildProcess::Stream::out ? capture->out : capture->err;
            const std::size_t keep =
                stream == ChildProcess::Stream::out ? cap : limits::kProcessStreamBytes;
            if (sink.size() + bytes.size() > keep) {
                if (stream == ChildProcess::Stream::out)
                    capture->out_over_cap = true;
                // Keeps just the part that still fits: with a cap of 10 and 8 bytes held, a chunk
                // of 5 is cut to 2. The min() stops the unsigned subtraction from wrapping. Error
                // output is cut in the same way but does not raise the flag.
                bytes = bytes.substr(0, keep - std::min(keep, sink.size()));
            }
            sink.append(bytes);
        },
        1024));

    // A reply past its cap is refused whatever follows: stop reading it.
    const auto ending = TRY(child.wait_until(limit_start + limit, ChildProcess::kPollInterval, [&] {
        std::lock_guard lock(capture->mutex);
        return capture->out_over_cap ? ChildProcess::Tick::stop : ChildProcess::Tick::keep_waiting;
    }));
    const bool stopped = ending.end == ChildProcess::End::deadline;

    std::string out;
    std::string err;
    bool over_cap = false;
    {
        std::lock_guard lock(capture->mutex);
        // A stream cut at its cap can end inside a character, hence the lossy conversion.
        out = lossy_utf8(capture->out);
        err = lossy_utf8(capture->err);
        over_cap = capture->out_over_cap;
    }
    if (stopped)
        return fail("API Ollama WSL stoppée après " + std::to_string(limit.count()) + " secondes.");
    if (over_cap)
        return fail("Réponse API Ollama WSL illisible: réponse de plus de " + std::to_string(cap) +
                    " octets");
    // Comes after the deadline and cap checks because a child stopped early has no meaningful exit
    // code, and the more exact reason should be reported.
    if (ending.exit_code != 0)
        return fail("API Ollama WSL indisponible: " +
                    std::string(first_chars(trim_white_space(err), 500)));
    const json reply = TRY_SAYING("Réponse API Ollama WSL illisible: ", parse_json_strict(out));

    auto result = TRY(parse_ollama_chat_response(
        model, prompt, reply, std::chrono::steady_clock::now() - started, execution_mode));
    // One deadline for the whole exchange: the placement query gets what
    // the chat left of it, and nothing when nothing is left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        limit_start + limit - std::chrono::steady_clock::now());
    // The chat itself succeeded, so its result is returned without placement rather than as a
    // timeout.
    if (left <= std::chrono::milliseconds(0))
        return result;
    // With 5 s left the query gets 5 s; with 60 s left it gets 12 s. It asks for the model name
    // held in the result.
    if (auto usage = wsl_ollama_ps(result.model, options.base_url,
                                   std::min<std::chrono::milliseconds>(left, kPsLimit)))
        apply_runtime_usage(result, *usage);
    return result;
}

std::optional<OllamaRuntimeUsage> wsl_ollama_ps(std::string_view model, const std::string& base_url,
                                                std::chrono::milliseconds limit) {
    WslScriptInputs inputs;
    inputs.args = {base_url + "/api/ps"};
    inputs.env = loopback_without_proxy();
    auto run = run_wsl_script(kPsScript, {}, limit, kLabel, std::move(inputs));
    // A failed start, a timeout and a curl error all end the same way, since placement is optional
    // information.
    if (!run || run->timed_out || run->exit_code != 0)
        return std::nullopt;
    auto text = decode_process_output(run->stdout_bytes);
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty())
        return std::nullopt;
    auto list = parse_json_strict(trimmed);
    if (!list)
        return std::nullopt;
    return parse_ollama_ps(*list, model);
}

} // namespace kelvanor
