/*
 * Takes each slice of pipe bytes through decoding, tail storage, removal of terminal codes and
 * line splitting, then hands progress lines to the events object. The last line sent is the
 * reader's own memory between slices, used to drop repeats.
 */
#include "ollama/pull_output_reader.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "ollama/terminal_text.hpp"

#include <algorithm>

namespace kelvanor {

PullOutputReader::PullOutputReader(std::shared_ptr<PullProgressEvents> events,
                                   std::shared_ptr<OutputTail> tail)
    : events_(std::move(events)), tail_(std::move(tail)) {}

void PullOutputReader::on_bytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), kReadBytes);
        on_read(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
}

void PullOutputReader::on_read(std::string_view bytes) {
    const std::string chunk = lossy_utf8(bytes);
    if (tail_)
        tail_->append(chunk);
    std::string text = strip_terminal_codes(chunk);
    // The tool redraws its bar with carriage returns: every redraw is a line.
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trim_white_space(rest.substr(0, end));
        // Without the npos test, end + 1 would wrap to 0 and text lacking a final newline would
        // loop forever.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        auto progress = parse_pull_progress_line(line);
        // Lines that are not progress leave last_sent_ alone, so the same step before and after
        // one is sent once.
        if (!progress || *progress == last_sent_)
            continue;
        last_sent_ = *progress;
        events_->progress(*progress);
    }
}

void PullOutputReader::on_read_error(std::string_view reason) {
    events_->send(ProgressKind::output,
                  "Lecture sortie Ollama interrompue: " + std::string(reason));
}

} // namespace kelvanor
