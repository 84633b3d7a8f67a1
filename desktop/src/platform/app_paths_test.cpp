/*
 * Checks the data folder's location and 0700 mode, and the order in which sources for the download
 * folder win. The environment overrides are locals: each acts from its declaration on and is
 * undone in reverse order when the test ends, so the position of an expectation among them
 * matters.
 */
#include "platform/app_paths.hpp"

#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Sets or clears environment variables for one test and puts them back.
class EnvOverride {
  public:
    // Only the pointer to `name` is kept, so the string must outlive the object. A null `value`
    // unsets the variable.
    EnvOverride(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since getenv's pointer may not survive
        // setenv. An empty saved_ means the variable was unset, not set to an empty string.
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvOverride() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(AppPaths, DataFolderIsCreatedPrivate) {
    test::TempAppDir dir;
    auto data = app_data_dir();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, dir.app_data());
    struct stat st {};
    ASSERT_EQ(::stat(data->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder that was already there with an open mode is tightened at start.
    ASSERT_EQ(::chmod(data->c_str(), 0755), 0);
    ASSERT_TRUE(app_data_dir().has_value());
    ASSERT_EQ(::stat(data->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask.
    EnvOverride relative("XDG_DATA_HOME", "relative/data");
    // With the relative value ignored, the path falls back to HOME, which must therefore point
    // into the temporary root.
    EnvOverride home("HOME", dir.root().c_str());
    EXPECT_EQ(app_data_dir().value(), dir.root() / ".local/share/fr.kelvanor.localtarvelo");
}

TEST(AppPaths, DownloadsFolder) {
    test::TempAppDir dir;
    EnvOverride home("HOME", dir.root().c_str());
    EnvOverride config("XDG_CONFIG_HOME", nullptr);
    EnvOverride download("XDG_DOWNLOAD_DIR", nullptr);
    EXPECT_EQ(downloads_dir(), dir.root() / "Downloads");

    test::write_text_file(dir.root() / ".config/user-dirs.dirs",
                          "# written by xdg-user-dirs-update\n"
                          "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                          "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    EXPECT_EQ(downloads_dir(), dir.root() / "Téléchargements");

    // This overrides the same variable as `download`. Destroyed first, it restores the unset
    // state, then `download` restores the value from before the test.
    EnvOverride from_env("XDG_DOWNLOAD_DIR", "/srv/dl");
    EXPECT_EQ(downloads_dir(), fs::path("/srv/dl"));
}

} // namespace
} // namespace kelvanor
