#pragma once
// A native dialog that accepts after running `during`: what happens on the
// machine while the user reads the question, for tests that check a command
// looks again once the answer comes back.
#include "platform/app_handle.hpp"

#include <functional>

namespace kelvanor::test {

class DialogWithSideEffect final : public NativeDialogs {
  public:
    std::function<void()> during;
    // What the folder picker answers (a cancel when empty).
    std::optional<std::filesystem::path> folder;
    int asked = 0;

    std::expected<bool, DialogError> confirm(const ConfirmDialog&) override {
        ++asked;
        if (during)
            during();
        return true;
    }
    std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view) override {
        return folder;
    }
};

} // namespace kelvanor::test
