/*
 * Creates a uniquely named folder, redirects XDG_DATA_HOME into it for the object's lifetime, then
 * restores the variable and deletes the tree. The variable belongs to the whole process, so nested
 * instances must end in reverse order.
 */
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kelvanor::test {

TempAppDir::TempAppDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvanor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // The flag keeps a variable set to empty distinct from an unset one.
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        had_xdg_data_home_ = true;
        saved_xdg_data_home_ = old;
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
}

TempAppDir::~TempAppDir() {
    if (had_xdg_data_home_)
        setenv("XDG_DATA_HOME", saved_xdg_data_home_.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempAppDir::app_data() const {
    return root_ / "data" / "fr.kelvanor.localtarvelo";
}

void write_text_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace kelvanor::test
