#pragma once
// What a command's body may ask of the running application: its data folder,
// the native dialogs parented to the window "main", the one event channel
// to the page, and the pools its work runs on. Feature modules take these as parameters; tests hand
// in fakes.
#include "core/result.hpp"
#include "platform/runtime.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct ConfirmDialog {
    std::string title;
    std::string message;
    std::string confirm_label;
    std::string cancel_label;
};

enum class DialogFailure {
    no_window,   // the window "main" does not exist
    interrupted, // the dialog could not be shown or its wait failed
};

struct DialogError {
    DialogFailure failure;
    std::string reason; // the system's text for `interrupted`
};

class NativeDialogs {
  public:
    virtual ~NativeDialogs() = default;
    // Blocks the calling thread (never the main thread) until the user
    // answers: true only for the confirm button.
    virtual std::expected<bool, DialogError> confirm(const ConfirmDialog& dialog) = 0;
    // Blocks until a folder is chosen (the path; the empty path for a choice
    // that is no local folder) or the picker is closed (nullopt).
    virtual std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view title) = 0;
};

// A feature's texts for the two dialog failures: the sentence when no window
// can hold the dialog, and the words before the reason of an interrupted one.
// Features word them differently (accents, a space before the colon).
struct DialogFailureTexts {
    std::string_view no_window;
    std::string_view interrupted;
};
inline constexpr DialogFailureTexts kPlainDialogTexts{"Fenetre native Kelvanor indisponible.",
                                                      "Dialogue systeme Kelvanor interrompu: "};
inline constexpr DialogFailureTexts kAccentedDialogTexts{"Fenêtre native Kelvanor indisponible.",
                                                         "Dialogue système Kelvanor interrompu : "};

std::string dialog_error_text(const DialogError& error,
                              const DialogFailureTexts& texts = kPlainDialogTexts);

// The payload arrives as the compact JSON text the page receives, already
// written, so a record keeps the member order its writer gave it.
using EventEmitter = std::function<void(std::string_view event, std::string payload_json)>;

struct AppHandle {
    std::filesystem::path data_dir;
    std::shared_ptr<NativeDialogs> dialogs;
    EventEmitter emit;
    // The program's own runtime, from its composition; a handle made
    // without one (a test's) has a runtime of its own.
    std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>();
};

// Asks the user through the window "main" and blocks until the answer (call it
// from a command's task or the blocking pool, never from the main thread):
// true only for the confirm button; the two failures in the caller's texts.
Result<bool> confirm_in_native_dialog(NativeDialogs* dialogs, const ConfirmDialog& dialog,
                                      const DialogFailureTexts& texts = kPlainDialogTexts);
Result<bool> confirm_in_native_dialog(const AppHandle& app, const ConfirmDialog& dialog,
                                      const DialogFailureTexts& texts = kPlainDialogTexts);

} // namespace kelvanor
