#include "platform/gtk/gtk_dialogs.hpp"

#include "platform/app_paths.hpp"
#include "platform/main_loop.hpp"

#include <future>
#include <gtk/gtk.h>

namespace kelvanor {

namespace {

enum Response { kConfirm = 1, kCancel = 2 };

// Shows `dialog` on the main thread and blocks the calling thread until it is
// answered; on the main thread itself, a nested loop waits instead.
template <class T>
std::expected<T, DialogError> show_and_wait(GtkDialogs::ParentLookup find_parent,
                                            std::function<GtkWidget*(GtkWindow*)> build,
                                            std::function<T(GtkWidget*, int)> read) {
    using Outcome = std::expected<T, DialogError>;
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    auto show = [=] {
        GtkWindow* parent = find_parent();
        if (!parent) {
            promise->set_value(std::unexpected(DialogError{DialogFailure::no_window, {}}));
            return;
        }
        GtkWidget* widget = build(parent);
        if (!widget) {
            promise->set_value(std::unexpected(
                DialogError{DialogFailure::interrupted, "boite de dialogue GTK indisponible"}));
            return;
        }
        struct Waiter {
            std::shared_ptr<std::promise<Outcome>> promise;
            std::function<T(GtkWidget*, int)> read;
            bool done = false;
        };
        auto* waiter = new Waiter{promise, read};
        g_signal_connect_data(
            widget, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                auto* w = static_cast<Waiter*>(data);
                if (!w->done) {
                    w->done = true;
                    w->promise->set_value(w->read(GTK_WIDGET(d), response));
                }
                gtk_widget_destroy(GTK_WIDGET(d));
            }),
            waiter,
            +[](gpointer data, GClosure*) {
                // The dialog went away (its parent closed) without an answer:
                // that is a refusal, as for the close box.
                auto* w = static_cast<Waiter*>(data);
                if (!w->done)
                    w->promise->set_value(w->read(nullptr, GTK_RESPONSE_DELETE_EVENT));
                delete w;
            },
            GConnectFlags(0));
        gtk_widget_show_all(widget);
    };
    if (on_main_thread()) {
        show();
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            g_main_context_iteration(nullptr, TRUE);
    } else {
        post_to_main(show);
    }
    return future.get();
}

// A modal message dialog of `type` over `parent` with the caller's title and
// its two buttons, confirm first.
GtkWidget* two_button_dialog(GtkWindow* parent, GtkMessageType type, const ConfirmDialog& dialog) {
    GtkWidget* widget = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    // The caller's title always replaces the default, even when empty.
    gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.confirm_label.c_str(), kConfirm);
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.cancel_label.c_str(), kCancel);
    return widget;
}

} // namespace

std::expected<bool, DialogError> GtkDialogs::confirm(const ConfirmDialog& dialog) {
    return show_and_wait<bool>(
        find_parent_,
        [dialog](GtkWindow* parent) {
            return two_button_dialog(parent, GTK_MESSAGE_WARNING, dialog);
        },
        [](GtkWidget*, int response) { return response == kConfirm; });
}

std::expected<std::optional<std::string>, DialogError>
GtkDialogs::ask_text(const ConfirmDialog& dialog, const std::string& initial) {
    using Typed = std::optional<std::string>;
    return show_and_wait<Typed>(
        find_parent_,
        [dialog, initial](GtkWindow* parent) {
            GtkWidget* widget = two_button_dialog(parent, GTK_MESSAGE_QUESTION, dialog);
            gtk_dialog_set_default_response(GTK_DIALOG(widget), kConfirm);
            GtkWidget* entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), initial.c_str());
            // Return in the field answers as the confirm button does.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
            gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
            g_object_set_data(G_OBJECT(widget), "entry", entry);
            gtk_widget_grab_focus(entry);
            return widget;
        },
        [](GtkWidget* widget, int response) -> Typed {
            if (!widget || response != kConfirm)
                return std::nullopt;
            auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(widget), "entry"));
            return std::string(gtk_entry_get_text(entry));
        });
}

GtkWidget* program_file_chooser(GtkWindow* parent, const std::string& title, int action,
                                const std::string& accept_label) {
    GtkWidget* widget = gtk_file_chooser_dialog_new(
        title.c_str(), parent, static_cast<GtkFileChooserAction>(action), "Annuler",
        GTK_RESPONSE_CANCEL, accept_label.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
    // GTK opens on "Recent", where no folder can be chosen and the accept
    // button stays disabled: start in the Downloads folder when it exists.
    const std::filesystem::path start = downloads_dir();
    std::error_code missing;
    if (!start.empty() && std::filesystem::is_directory(start, missing))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(widget), start.c_str());
    return widget;
}

std::expected<std::optional<std::filesystem::path>, DialogError>
GtkDialogs::pick_folder(std::string_view title) {
    using Picked = std::optional<std::filesystem::path>;
    const std::string title_text(title);
    return show_and_wait<Picked>(
        find_parent_,
        [title_text](GtkWindow* parent) {
            return program_file_chooser(parent, title_text, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                        "Choisir");
        },
        [](GtkWidget* widget, int response) -> Picked {
            if (!widget || response != GTK_RESPONSE_ACCEPT)
                return std::nullopt;
            // A choice with no local path (a remote location) is still a
            // choice, not a cancel: the empty path, which callers refuse.
            char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget));
            if (!chosen)
                return std::filesystem::path();
            std::filesystem::path path(chosen);
            g_free(chosen);
            return path;
        });
}

} // namespace kelvanor
