#pragma once
// Native dialogs over the window "main": GTK message dialogs at the warning
// level with the caller's two buttons, and the folder chooser. A caller on a
// pool thread blocks while the dialog is shown on the main thread.
#include "platform/app_handle.hpp"

#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace kelvanor {

class GtkDialogs final : public NativeDialogs {
  public:
    // `find_parent` runs on the main thread and gives the window "main", or
    // nullptr when it does not exist.
    using ParentLookup = GtkWindow* (*)();
    explicit GtkDialogs(ParentLookup find_parent) : find_parent_(find_parent) {}

    std::expected<bool, DialogError> confirm(const ConfirmDialog& dialog) override;
    std::expected<std::optional<std::filesystem::path>, DialogError>
    pick_folder(std::string_view title) override;

    // The page's prompt(): `dialog`'s question over a text field that starts
    // with `initial`. The typed text for the confirm button (or Return in the
    // field); nullopt for the cancel button, Escape or the close box.
    std::expected<std::optional<std::string>, DialogError> ask_text(const ConfirmDialog& dialog,
                                                                    const std::string& initial);

  private:
    ParentLookup find_parent_;
};

// The program's file chooser over `parent` (main thread only): modal, the
// caller's title, "Annuler" and `accept_label` (the default), opening on the
// Downloads folder. `action` is a GtkFileChooserAction. Not shown yet.
GtkWidget* program_file_chooser(GtkWindow* parent, const std::string& title, int action,
                                const std::string& accept_label);

} // namespace kelvanor
