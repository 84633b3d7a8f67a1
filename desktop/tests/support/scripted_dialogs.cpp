/*
 * Plays back a queue of answers in the order the will_ methods added them. Each confirm or
 * pick_folder records its text and the calling thread, then uses up the front answer, whichever
 * kind it is. One mutex guards the queue and the records, so questions may come from another
 * thread than the test's.
 */
#include "support/scripted_dialogs.hpp"

namespace kelvanor::test {

namespace {

DialogError unscripted() {
    return {DialogFailure::interrupted, "aucune reponse prevue"};
}

} // namespace

void ScriptedDialogs::will_confirm(bool accept) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(accept);
}

void ScriptedDialogs::will_pick(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::move(folder));
}

void ScriptedDialogs::will_fail(DialogError error) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::move(error));
}

// The caller must hold mutex_, which is not recursive, so this takes no lock itself. The thread is
// recorded even when no answer is left.
std::optional<ScriptedDialogs::Answer> ScriptedDialogs::next() {
    threads_.push_back(std::this_thread::get_id());
    if (answers_.empty())
        return std::nullopt;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
}

std::expected<bool, DialogError> ScriptedDialogs::confirm(const ConfirmDialog& dialog) {
    std::lock_guard lock(mutex_);
    confirms_.push_back(dialog);
    auto answer = next();
    if (!answer)
        return std::unexpected(unscripted());
    if (auto* error = std::get_if<DialogError>(&*answer))
        return std::unexpected(*error);
    if (auto* accept = std::get_if<bool>(&*answer))
        return *accept;
    // A folder answer queued for a confirm ends here: it is already consumed, and the question
    // fails as if unscripted.
    return std::unexpected(unscripted());
}

std::expected<std::optional<std::filesystem::path>, DialogError>
ScriptedDialogs::pick_folder(std::string_view title) {
    std::lock_guard lock(mutex_);
    folder_titles_.emplace_back(title);
    auto answer = next();
    if (!answer)
        return std::unexpected(unscripted());
    if (auto* error = std::get_if<DialogError>(&*answer))
        return std::unexpected(*error);
    // An empty optional is a real answer here, returned as a value without a folder, unlike an
    // empty queue, which is an error.
    if (auto* folder = std::get_if<std::optional<std::filesystem::path>>(&*answer))
        return *folder;
    return std::unexpected(unscripted());
}

std::vector<ConfirmDialog> ScriptedDialogs::confirms() const {
    std::lock_guard lock(mutex_);
    return confirms_;
}

std::vector<std::string> ScriptedDialogs::folder_titles() const {
    std::lock_guard lock(mutex_);
    return folder_titles_;
}

std::vector<std::thread::id> ScriptedDialogs::asking_threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

} // namespace kelvanor::test
