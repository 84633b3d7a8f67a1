#pragma once
// Native dialogs answered in process by a script, for tests of commands that
// ask the user: each question takes the next scripted answer and is recorded
// with the dialog's texts. A question with no answer left is interrupted.
#include "platform/app_handle.hpp"

#include <deque>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace kelvanor::test {

class ScriptedDialogs final : public NativeDialogs {
  public:
    void will_confirm(bool accept);
    void will_pick(std::optional<std::filesystem::path> folder);
    void will_fail(DialogError error);

    std::expected<bool, DialogError> confirm(const ConfirmDialog& dialog) override;
    std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view title) override;

    std::vector<ConfirmDialog> confirms() const;
    std::vector<std::string> folder_titles() const;
    std::vector<std::thread::id> asking_threads() const;

  private:
    using Answer = std::variant<bool, std::optional<std::filesystem::path>, DialogError>;
    std::optional<Answer> next();

    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<ConfirmDialog> confirms_;
    std::vector<std::string> folder_titles_;
    std::vector<std::thread::id> threads_;
};

} // namespace kelvanor::test
