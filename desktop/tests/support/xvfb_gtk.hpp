#pragma once
// GTK tests on a display of their own: an Xvfb server started for the test
// program, a window for the program's dialogs to sit over, and helpers that
// find and answer the dialogs the program shows.
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace kelvanor::test {

// Starts Xvfb, points DISPLAY at it and initialises GTK; register it with
// ::testing::AddGlobalTestEnvironment so it runs before any GTK test.
class XvfbDisplay : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    pid_t pid_ = -1;
};

// A shown top-level window titled "main" for the dialogs under test to sit
// over, made for each test and destroyed after it, on a thread marked as the
// main one, as the program's window is. The program finds its window through
// a plain function, so the tests reach this one through `find_main`.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The running test's window, or nullptr between tests.
    static GtkWindow* find_main();
    // Puts `content` in the window and shows it.
    static void show_in_main(GtkWidget* content);
};

// The visible message dialog, or nullptr.
GtkWidget* open_message_dialog();
// The visible file chooser dialog, or nullptr.
GtkWidget* open_file_chooser();
// The button of `dialog` with exactly this label, or nullptr.
GtkWidget* button_labelled(GtkWidget* dialog, const std::string& label);

} // namespace kelvanor::test
