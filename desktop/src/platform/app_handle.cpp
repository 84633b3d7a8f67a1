/*
 * Asks a yes-or-no question through the native dialogs and turns a failure to ask into a message
 * in the caller's wording, treating a null `dialogs` like a missing window.
 */
#include "platform/app_handle.hpp"

namespace kelvanor {

std::string dialog_error_text(const DialogError& error, const DialogFailureTexts& texts) {
    if (error.failure == DialogFailure::no_window)
        return std::string(texts.no_window);
    return std::string(texts.interrupted) + error.reason;
}

Result<bool> confirm_in_native_dialog(NativeDialogs* dialogs, const ConfirmDialog& dialog,
                                      const DialogFailureTexts& texts) {
    if (!dialogs)
        return fail(std::string(texts.no_window));
    auto answer = dialogs->confirm(dialog);
    if (!answer)
        return fail(dialog_error_text(answer.error(), texts));
    // A refusal is a successful result holding false, so callers must check both the result and
    // its value.
    return *answer;
}

Result<bool> confirm_in_native_dialog(const AppHandle& app, const ConfirmDialog& dialog,
                                      const DialogFailureTexts& texts) {
    return confirm_in_native_dialog(app.dialogs.get(), dialog, texts);
}

} // namespace kelvanor
