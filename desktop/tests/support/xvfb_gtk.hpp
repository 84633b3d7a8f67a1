#pragma once
// GTK tests on a display of their own: an Xvfb server started for the test
// program, and helpers that find and answer the dialogs the program shows.
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>

typedef struct _GtkWidget GtkWidget;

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

// The visible message dialog, or nullptr.
GtkWidget* open_message_dialog();
// The visible file chooser dialog, or nullptr.
GtkWidget* open_file_chooser();
// The button of `dialog` with exactly this label, or nullptr.
GtkWidget* button_labelled(GtkWidget* dialog, const std::string& label);

} // namespace kelvanor::test
