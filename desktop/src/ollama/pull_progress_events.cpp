/*
 * Turns the tool's stream of progress lines into spaced rounds of events. progress() files each
 * line in waiting_ under the key from progress_fold_key(), and a round empties that list, in its
 * order, through deliver(). progress(), tick() and send() take mutex_ before they touch the list
 * or last_round_; the private helpers rely on that lock and take none, since std::mutex is not
 * recursive. For the same reason the emitter must not call back into the same object.
 */
#include "ollama/pull_progress_events.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

// Steps the tool names in words; a layer is "pulling" and its digest.
constexpr std::array<std::string_view, 4> kFixedSteps = {
    "pulling manifest", "verifying sha256 digest", "writing manifest",
    "removing any unused layers"};
// A digest cut to "8eeb5" has 5 digits; given a key, it would stand as a step of its own beside
// the layer it belongs to.
constexpr std::size_t kLayerDigitsAtLeast = 8;

} // namespace

std::string progress_fold_key(std::string_view line) {
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    // Tried before the layer form, because "pulling manifest" begins with "pulling" too. The
    // table's own text is returned, so whatever follows the step's words stays out of the key.
    for (std::string_view step : kFixedSteps)
        if (lower.starts_with(step))
            return std::string(step);
    constexpr std::string_view kLayer = "pulling";
    if (!lower.starts_with(kLayer))
        return {};
    const std::size_t digest = lower.find_first_not_of(" \t", kLayer.size());
    // No blank after the word ("pullingmanifest"), or nothing but blanks.
    if (digest == kLayer.size() || digest == std::string::npos)
        return {};
    // The search gives npos when the digest ends the line, hence the min. In "pulling
    // 8eeb52dfb3bb... 10%" the digest starts at 8 and ends at 20, which makes 12 digits.
    const std::size_t end =
        std::min(lower.find_first_not_of("0123456789abcdef", digest), lower.size());
    if (end - digest < kLayerDigitsAtLeast)
        return {};
    return "pulling " + lower.substr(digest, end - digest);
}

PullProgressEvents::PullProgressEvents(EventEmitter emit, std::string model, Now now,
                                       std::chrono::milliseconds interval)
    : emit_(std::move(emit)), model_(std::move(model)), now_(std::move(now)), interval_(interval) {}

void PullProgressEvents::progress(std::string line) {
    std::lock_guard lock(mutex_);
    std::string key = progress_fold_key(line);
    // An empty key must match nothing: lines of no known step all carry "" and would overwrite one
    // another.
    auto same_step = key.empty() ? waiting_.end()
                                 : std::find_if(waiting_.begin(), waiting_.end(),
                                                [&](const Waiting& w) { return w.key == key; });
    // A replaced line keeps its place, so a round is ordered by when each step first appeared in
    // it.
    if (same_step != waiting_.end())
        same_step->line = std::move(line);
    else if (waiting_.size() == kMaxWaiting)
        waiting_.back() = Waiting{std::move(key), std::move(line)};
    else
        waiting_.push_back(Waiting{std::move(key), std::move(line)});
    // Checked after the line is stored, so that it leaves with the round it triggers.
    if (const auto now = now_(); interval_passed(now))
        send_waiting(now);
}

void PullProgressEvents::tick() {
    std::lock_guard lock(mutex_);
    if (const auto now = now_(); !waiting_.empty() && interval_passed(now))
        send_waiting(now);
}

void PullProgressEvents::send(ProgressKind kind, std::string message, ProgressStage stage) {
    std::lock_guard lock(mutex_);
    // This counts as a round and restarts the interval; with nothing waiting, last_round_ stays as
    // it was.
    if (!waiting_.empty())
        send_waiting(now_());
    deliver(kind, std::move(message), stage);
}

bool PullProgressEvents::interval_passed(Clock::time_point now) const {
    // Before the first round there is no time to compare with, and the first line goes out at
    // once.
    return !last_round_ || now - *last_round_ >= interval_;
}

void PullProgressEvents::send_waiting(Clock::time_point now) {
    last_round_ = now;
    std::vector<Waiting> round;
    round.swap(waiting_);
    for (auto& waiting : round)
        deliver(ProgressKind::output, std::move(waiting.line), ProgressStage::running);
}

void PullProgressEvents::deliver(ProgressKind kind, std::string message, ProgressStage stage) {
    emit_install_progress(emit_, {model_, kind, std::move(message), stage});
}

} // namespace kelvanor
