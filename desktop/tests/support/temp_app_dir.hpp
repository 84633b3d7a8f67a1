#pragma once
// A fresh temporary folder for one test, with XDG_DATA_HOME (and HOME's data
// folders) pointed into it so nothing touches the real home. Removed at the
// end of the test, links not followed.
#include <filesystem>
#include <string>

namespace kelvanor::test {

class TempAppDir {
  public:
    TempAppDir();
    ~TempAppDir();
    TempAppDir(const TempAppDir&) = delete;
    TempAppDir& operator=(const TempAppDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The application-data folder the program will use under this root.
    std::filesystem::path app_data() const;

  private:
    std::filesystem::path root_;
    std::string saved_xdg_data_home_;
    bool had_xdg_data_home_ = false;
};

// Writes `content` to `path` (creating parents), for fixtures.
void write_text_file(const std::filesystem::path& path, const std::string& content);
std::string read_text_file(const std::filesystem::path& path);

} // namespace kelvanor::test
