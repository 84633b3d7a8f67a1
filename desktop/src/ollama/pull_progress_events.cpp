#include "ollama/pull_progress_events.hpp"

namespace kelvanor {

PullProgressEvents::PullProgressEvents(EventEmitter emit, std::string model, Now now,
                                       std::chrono::milliseconds interval)
    : emit_(std::move(emit)), model_(std::move(model)), now_(std::move(now)), interval_(interval) {}

void PullProgressEvents::progress(std::string line) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    if (last_progress_ && now - *last_progress_ < interval_) {
        waiting_ = std::move(line);
        return;
    }
    waiting_.reset();
    last_progress_ = now;
    deliver(ProgressKind::output, std::move(line), ProgressStage::running);
}

void PullProgressEvents::tick() {
    std::lock_guard lock(mutex_);
    if (waiting_ && now_() - *last_progress_ >= interval_)
        send_waiting_line();
}

void PullProgressEvents::send(ProgressKind kind, std::string message, ProgressStage stage) {
    std::lock_guard lock(mutex_);
    send_waiting_line();
    deliver(kind, std::move(message), stage);
}

void PullProgressEvents::send_waiting_line() {
    if (!waiting_)
        return;
    last_progress_ = now_();
    deliver(ProgressKind::output, std::move(*waiting_), ProgressStage::running);
    waiting_.reset();
}

void PullProgressEvents::deliver(ProgressKind kind, std::string message, ProgressStage stage) {
    emit_install_progress(emit_, {model_, kind, std::move(message), stage});
}

} // namespace kelvanor
