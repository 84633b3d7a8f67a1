// Confirmation dialogs: through the in-process seam, and the real GTK dialog
// on an Xvfb display that the test starts for itself.
#include "platform/gtk/gtk_dialogs.hpp"

#include "platform/main_loop.hpp"
#include "platform/runtime.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/xvfb_gtk.hpp"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::button_labelled;
using test::open_message_dialog;

// The labels matter beyond display: the tests with a real dialog find the buttons to press by the
// texts "Lancer" and "Annuler", and ask() compares the window title with this one.
const ConfirmDialog kQuestion{"Lancer le benchmark ?", "Le benchmark va occuper la machine.",
                              "Lancer", "Annuler"};

// The four scripted outcomes are taken in the order they are queued. Yes and no come back as
// values, while the two kinds of failure come back as the error texts shown to the user.
TEST(ConfirmInNativeDialog, AnswersAndFailuresThroughTheSeam) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    AppHandle app{{}, dialogs, {}};
    dialogs->will_confirm(true);
    dialogs->will_confirm(false);
    dialogs->will_fail({DialogFailure::no_window, {}});
    dialogs->will_fail({DialogFailure::interrupted, "boucle arretee"});
    EXPECT_EQ(confirm_in_native_dialog(app, kQuestion), Result<bool>(true));
    EXPECT_EQ(confirm_in_native_dialog(app, kQuestion), Result<bool>(false));
    EXPECT_EQ(confirm_in_native_dialog(app, kQuestion).error(),
              "Fenetre native Kelvanor indisponible.");
    // For an interrupted dialog the detail is appended to the fixed text after a colon; the
    // missing window above has a text with no detail.
    EXPECT_EQ(confirm_in_native_dialog(app, kQuestion).error(),
              "Dialogue systeme Kelvanor interrompu: boucle arretee");
    // Counted before the call with an empty handle below, so the four are exactly the calls that
    // reached the scripted dialogs.
    ASSERT_EQ(dialogs->confirms().size(), 4u);
    EXPECT_EQ(dialogs->confirms()[0].confirm_label, "Lancer");
    // A handle without any dialogs gives the same text as a missing window.
    EXPECT_EQ(confirm_in_native_dialog(AppHandle{}, kQuestion).error(),
              "Fenetre native Kelvanor indisponible.");
}

TEST(ConfirmInNativeDialog, AskedFromAPoolThread) {
    auto dialogs = std::make_shared<test::ScriptedDialogs>();
    dialogs->will_confirm(true);
    AppHandle app{{}, dialogs, {}};
    std::promise<Result<bool>> answered;
    // The job borrows locals by reference, so the test has to wait for its answer before they go
    // out of scope.
    app.runtime->blocking.submit(
        [&] { answered.set_value(confirm_in_native_dialog(app, kQuestion)); });
    auto future = answered.get_future();
    // The bounded wait makes a job that never answers a failure instead of a hang; get() alone
    // would block forever.
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(future.get(), Result<bool>(true));
    ASSERT_EQ(dialogs->asking_threads().size(), 1u);
    EXPECT_NE(dialogs->asking_threads()[0], std::this_thread::get_id());
}

// Kept at file level because ParentLookup is a plain function pointer, which cannot carry a
// captured window.
GtkWindow* g_parent = nullptr;
GtkWindow* find_parent() {
    return g_parent;
}

// Plays the main thread on the test's own thread, with a shown window as the dialogs' parent.
// Nothing runs the GTK loop in the background, so a dialog appears and answers only while ask()
// pumps it.
class RealDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        mark_main_thread();
        g_parent = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(g_parent, "main");
        gtk_widget_show(GTK_WIDGET(g_parent));
    }
    void TearDown() override {
        gtk_widget_destroy(GTK_WIDGET(g_parent));
        g_parent = nullptr;
    }
    // Asks from a pool thread, then lets `answer` act on the dialog on the
    // main thread, pumping the loop meanwhile.
    std::expected<bool, DialogError> ask(const std::function<void(GtkWidget*)>& answer) {
        GtkDialogs dialogs(&find_parent);
        BlockingPool pool;
        std::promise<std::expected<bool, DialogError>> result;
        auto future = result.get_future();
        pool.submit([&] { result.set_value(dialogs.confirm(kQuestion)); });
        auto end = std::chrono::steady_clock::now() + 30s;
        GtkWidget* dialog = nullptr;
        while (!dialog && std::chrono::steady_clock::now() < end) {
            // FALSE returns at once when nothing is pending, so the deadline and the future are
            // looked at on each pass; a blocking iteration could sleep past both.
            g_main_context_iteration(nullptr, FALSE);
            dialog = open_message_dialog();
            // Without a parent window, confirm() answers and no dialog ever opens; this ends the
            // search then instead of using up the 30 seconds.
            if (future.wait_for(0s) == std::future_status::ready)
                break;
        }
        if (dialog) {
            GtkMessageType type;
            g_object_get(dialog, "message-type", &type, nullptr);
            EXPECT_EQ(type, GTK_MESSAGE_WARNING);
            EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(dialog)), kQuestion.title);
            EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
            EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), g_parent);
            answer(dialog);
        }
        // The pool thread gets its answer only once the response handler has run here, and a close
        // request may need more passes of the loop. The deadline is shared with the search above,
        // so both together take about 30 seconds at most.
        while (future.wait_for(0s) != std::future_status::ready &&
               std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE);
        EXPECT_EQ(future.wait_for(0s), std::future_status::ready);
        return future.get();
    }
};

// confirm() compares the response with kConfirm, which is 1. "Lancer" sends 1 and gives true;
// "Annuler" sends 2 and the close box a negative GTK code, so both give false.
TEST_F(RealDialog, TheConfirmButtonAloneMeansYes) {
    auto click = [](const char* label) {
        return [label](GtkWidget* dialog) {
            GtkWidget* button = button_labelled(dialog, label);
            ASSERT_NE(button, nullptr) << label;
            gtk_button_clicked(GTK_BUTTON(button));
        };
    };
    auto yes = ask(click("Lancer"));
    ASSERT_TRUE(yes);
    EXPECT_TRUE(*yes);
    auto no = ask(click("Annuler"));
    ASSERT_TRUE(no);
    EXPECT_FALSE(*no);
    // The close box or Escape.
    auto closed = ask([](GtkWidget* dialog) { gtk_window_close(GTK_WINDOW(dialog)); });
    // Closing is a refusal, not a failure: the expected holds a value, and that value is false.
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed);
}

TEST_F(RealDialog, NoWindowMeansNoDialog) {
    // Only the lookup loses the window, which itself stays open. The pointer is put back before
    // the assertions, since a failed ASSERT leaves the test at once and TearDown still has to
    // destroy the window.
    GtkWindow* saved = g_parent;
    g_parent = nullptr;
    auto outcome = ask([](GtkWidget*) { ADD_FAILURE() << "a dialog was shown"; });
    g_parent = saved;
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().failure, DialogFailure::no_window);
}

} // namespace
} // namespace kelvanor

// Registered here so the display exists before any GTK test runs.
static auto* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new kelvanor::test::XvfbDisplay());
