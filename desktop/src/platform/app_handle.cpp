#include "platform/app_handle.hpp"

namespace kelvanor {

std::string default_dialog_error_text(const DialogError& error) {
    if (error.failure == DialogFailure::no_window)
        return "Fenetre native Kelvanor indisponible.";
    return "Dialogue systeme Kelvanor interrompu: " + error.reason;
}

Result<bool> confirm_in_native_dialog(const AppHandle& app, const ConfirmDialog& dialog) {
    if (!app.dialogs)
        return fail(default_dialog_error_text({DialogFailure::no_window, {}}));
    auto answer = app.dialogs->confirm(dialog);
    if (!answer)
        return fail(default_dialog_error_text(answer.error()));
    return *answer;
}

} // namespace kelvanor
