/*
 * Asks a model one question through the command-line tool and estimates speed from the length of
 * the printed answer. The child process feeds two capped byte buffers, which are decoded after it
 * ends and cleaned by clean_cli_output. That function looks for the text after the last
 * end-of-thinking marker and falls back to a line-by-line filter. The character count of the
 * cleaned answer then gives the token estimate, and dividing by the elapsed time gives the rate.
 */
#include "ollama/ollama_chat_cli.hpp"

#include "core/clock.hpp"
#include "core/console_text.hpp"
#include "core/limits.hpp"
#include "ollama/ollama_chat_reply.hpp"
#include "ollama/ollama_chat_text.hpp"
#include "ollama/ollama_cli.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvanor {
namespace {

// Counted in Unicode scalars, not bytes. As the token estimate is taken from the cleaned text, it
// cannot exceed 175, a quarter of 700.
constexpr std::size_t kCleanChars = 700;
constexpr std::size_t kErrorTailChars = 4000;

// Raw bytes of one stream, kept up to a cap and decoded once at the end: a
// reply decoded chunk by chunk would break accented characters that straddle
// two reads, and a tail would cut the start of a long answer.
class CappedBytes {
  public:
    explicit CappedBytes(std::size_t cap) : cap_(cap) {}
    void append(std::string_view bytes) {
        std::lock_guard lock(mutex_);
        // Takes what still fits: with a cap of 10 and 8 bytes held, a chunk of 5 adds 2. At the
        // cap the length is 0 and the chunk is dropped, so the size never passes the cap and the
        // subtraction cannot wrap.
        bytes_.append(bytes.substr(0, cap_ - std::min(cap_, bytes_.size())));
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        // The lossy decoding is the fallback when decode_process_output yields nothing, for
        // example if the cap cut a character in two.
        return decode_process_output(bytes_).value_or(lossy_utf8(bytes_));
    }

  private:
    mutable std::mutex mutex_;
    std::string bytes_;
    std::size_t cap_;
};

std::string last_chars(const std::string& text, std::size_t count) {
    // Works on scalars so the cut cannot fall inside a multi-byte character.
    const std::u32string scalars = utf8_to_scalars(text);
    if (scalars.size() <= count)
        return text;
    return scalars_to_utf8(std::u32string_view(scalars).substr(scalars.size() - count));
}

bool starts_with(std::u32string_view s, std::u32string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool contains(std::u32string_view s, std::u32string_view needle) {
    return s.find(needle) != std::u32string_view::npos;
}

std::u32string collapse(std::u32string_view text) {
    std::u32string out;
    bool gap = false;
    for (char32_t c : text) {
        if (is_unicode_space(c)) {
            // A space is only remembered here and written before the next visible character, so "
            // a \t b " becomes "a b" with nothing at either end.
            gap = !out.empty();
            continue;
        }
        if (gap)
            out.push_back(U' ');
        gap = false;
        out.push_back(c);
    }
    return out;
}

std::u32string trim(std::u32string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_unicode_space(text[b]))
        ++b;
    while (e > b && is_unicode_space(text[e - 1]))
        --e;
    return std::u32string(text.substr(b, e - b));
}

std::string first_700(std::u32string_view text) {
    return scalars_to_utf8(text.substr(0, kCleanChars));
}

// Lines of a thinking block that read as reasoning rather than answer.
bool reads_as_reasoning(std::u32string_view folded) {
    // Expects a line already folded to lower case. The caller applies it inside a thinking block
    // alone, so an answer opening with "Okay" outside one is kept.
    return starts_with(folded, U"okay") || starts_with(folded, U"let me") ||
           starts_with(folded, U"first,") || starts_with(folded, U"break this down") ||
           contains(folded, U"i should") || contains(folded, U"let me check");
}

// The runner words its failures with the label it was given.
std::string relabel(const std::string& text, std::string_view from, std::string_view to) {
    // Text without the prefix comes back unchanged, which lets calls be chained to try several
    // prefixes.
    if (text.starts_with(from))
        return std::string(to) + text.substr(from.size());
    return text;
}

} // namespace

std::string clean_cli_output(std::string_view raw) {
    // Terminal codes go first, since one left at the head of a line would hide the markers matched
    // below.
    std::u32string text = utf8_to_scalars(strip_terminal_codes(raw));
    std::erase(text, U'\uFFFD');
    // A carriage return ends a line here, so text redrawn over a line is checked for markers on
    // its own. The empty line that "\\r\\n" leaves is skipped later.
    std::replace(text.begin(), text.end(), U'\r', U'\n');
    const std::u32string folded = fold_lower(text);

    constexpr std::u32string_view kDone = U"done thinking";
    // The last marker wins, so everything before it is dropped unread. Offsets found in the folded
    // copy are applied to the original, which relies on fold_lower keeping one scalar for one.
    // With nothing after the marker, the line filter below decides.
    if (const auto last = folded.rfind(kDone); last != std::u32string::npos) {
        const std::u32string after = trim(std::u32string_view(text).substr(last + kDone.size()));
        if (!after.empty())
            return first_700(collapse(after));
    }

    std::vector<std::u32string> kept;
    bool thinking = false;
    std::size_t start = 0;
    // The bound is inclusive so that a last line without a newline is handled; moving past its end
    // makes start size + 1 and ends the loop. Empty text gives one blank line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos)
            end = text.size();
        const std::u32string line = collapse(std::u32string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        const std::u32string low = fold_lower(line);
        if (low == U"think" || starts_with(low, U"thinking") || starts_with(low, U"<think")) {
            // The marker line itself is not kept. Later lines of the block are dropped only if
            // they read as reasoning; others, such as "Une idée utile", stay in the answer.
            thinking = true;
        } else if (const auto at = low.find(kDone); at != std::u32string::npos) {
            thinking = false;
            // What follows the marker on the same line may already be the answer, so it is kept
            // without the separating space.
            std::u32string rest = line.substr(at + kDone.size());
            if (!rest.empty() && is_unicode_space(rest.front()))
                rest.erase(0, 1); // a collapsed line has at most one space in a row
            if (!rest.empty())
                kept.push_back(std::move(rest));
        } else if (thinking && reads_as_reasoning(low)) {
            // dropped
        } else if (line == U"</think>") {
            thinking = false;
        } else {
            kept.push_back(line);
        }
    }
    std::u32string joined;
    for (const auto& line : kept) {
        if (!joined.empty())
            joined.push_back(U' ');
        joined += line;
    }
    return first_700(trim(joined));
}

Result<BenchmarkResult> ollama_cli_run(const ProcessCommand& tool, std::string_view runtime_label,
                                       std::string_view model, std::string_view prompt,
                                       std::chrono::seconds limit) {
    // Taken before the child starts, so start-up time counts against the limit and in the elapsed
    // figure.
    const auto started = std::chrono::steady_clock::now();
    ProcessCommand command = tool;
    command.args.push_back("run");
    command.args.push_back(std::string(model));
    command.args.push_back(std::string(prompt));

    // Shared with the output callback, which holds its own references, so the buffers live at
    // least as long as the callback does.
    auto out_bytes = std::make_shared<CappedBytes>(limits::kOllamaReplyBytes);
    auto err_bytes = std::make_shared<CappedBytes>(limits::kProcessStreamBytes);
    auto child = TRY(ChildProcess::start(
        std::move(command), runtime_label,
        [out_bytes, err_bytes](ChildProcess::Stream stream, std::string_view bytes) {
            (stream == ChildProcess::Stream::out ? out_bytes : err_bytes)->append(bytes);
        },
        1024));

    // This run words two of the runner's failures its own way.
    const std::string label(runtime_label);
    auto ending = child.wait_until(started + limit);
    // The two prefixes exclude each other: once the first is replaced the text no longer begins
    // with the second, so one rewording applies at most.
    if (!ending)
        return fail(
            relabel(relabel(ending.error(), label + " illisible: ", "Benchmark Ollama illisible: "),
                    "Fin " + label + " indisponible: ", "Fin Ollama indisponible: "));
    const bool stopped = ending->end == ChildProcess::End::deadline;
    const int code = ending->exit_code;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const std::uint64_t elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());

    const std::string answer = clean_cli_output(out_bytes->text());
    // For errors the end of the stream matters, so the tail is taken before cleaning.
    const std::string errors = clean_cli_output(last_chars(err_bytes->text(), kErrorTailChars));
    const std::uint64_t chars = utf8_to_scalars(answer).size();
    // A quarter token per character, rounded: 700 characters give 175, and 5 give 1.
    const double tokens_real = std::round(static_cast<double>(chars) * 0.25);
    const std::uint32_t tokens = static_cast<std::uint32_t>(std::clamp(
        tokens_real, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
    // The floor of one millisecond avoids dividing by zero when the elapsed time rounds down to 0.
    const double seconds = std::max(static_cast<double>(elapsed_ms) / 1000.0, 0.001);

    BenchmarkResult r;
    r.model = std::string(model);
    r.prompt = std::string(prompt);
    r.elapsed_ms = elapsed_ms;
    r.output_chars = chars;
    r.output_text = answer;
    r.output_preview = answer;
    r.estimated_tokens = tokens;
    r.eval_count = tokens;
    // For example, 175 tokens over 2500 ms give 70.0.
    r.estimated_tokens_per_second = round_one_decimal(static_cast<double>(tokens) / seconds);
    r.total_duration_ms = elapsed_ms;
    r.eval_duration_ms = elapsed_ms;
    r.measurement_source = "ollama_cli_estimate";
    // A stopped run keeps the answer read so far but is marked truncated, and it is not a success
    // even if its exit code is 0.
    r.timed_out = stopped;
    r.success = !stopped && code == 0;
    r.output_truncated = stopped;
    if (stopped) {
        r.done_reason = "timeout";
        r.error = "Ollama stoppe apres " + std::to_string(limit.count()) + " secondes.";
    } else if (code != 0) {
        // A failure with nothing on the error stream still sets the field, to an empty string.
        r.error = std::string(first_chars(errors, 500));
    }
    r.execution_mode = "auto";
    r.runtime_processor = "unknown";
    r.created_at_ms = now_ms();
    return r;
}

Result<BenchmarkResult> ollama_cli_run(std::string_view model, std::string_view prompt,
                                       std::chrono::seconds limit, OllamaRuntime runtime) {
    // Under WSL the tool runs through the script runner; its arguments still
    // reach it one by one, never through a shell line.
    return ollama_cli_run(ollama_command(runtime), runtime_label(runtime), model, prompt, limit);
}

} // namespace kelvanor
