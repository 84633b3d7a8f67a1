/*
 * Sets up the folder and the process-wide XDG_CONFIG_HOME in the constructor and puts the variable
 * back in the destructor. Because the variable is shared by the whole process, objects that
 * overlap must be destroyed in reverse order, or an outdated value is restored.
 */
#include "fakes/fake_comfyui_desktop.hpp"

#include "core/plain_text.hpp"
#include "core/sha256.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kelvanor::test {

CatalogModel tiny_catalog_model() {
    CatalogModel m;
    m.id = "tiny";
    m.label = "Tiny · test";
    m.filename = "tiny.safetensors";
    m.size_bytes = 3;
    // Has to be the hash of the same three bytes that size_bytes counts.
    m.sha256 = sha256_hex("abc");
    return m;
}

std::optional<CatalogModel> catalog_with_tiny_row(std::string_view id) {
    if (trim_white_space(id) == "tiny")
        return tiny_catalog_model();
    return find_catalog_model(id);
}

FakeComfyuiDesktop::FakeComfyuiDesktop() {
    // Copied into a string because setenv may invalidate the pointer getenv returned. If the
    // variable was unset, the optional stays empty and the destructor unsets it again.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        saved_config_home_ = old;
    ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    write_config("{\"basePath\": \"" + (root() / "ComfyUI").string() + "\"}");
}

FakeComfyuiDesktop::~FakeComfyuiDesktop() {
    if (saved_config_home_)
        ::setenv("XDG_CONFIG_HOME", saved_config_home_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

std::filesystem::path FakeComfyuiDesktop::config_file() const {
    return root() / "config" / "ComfyUI" / "config.json";
}

std::filesystem::path FakeComfyuiDesktop::models() const {
    return root() / "ComfyUI" / "models";
}

void FakeComfyuiDesktop::write_config(const std::string& text) {
    write_text_file(config_file(), text);
}

void FakeComfyuiDesktop::sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    std::filesystem::create_directories(path.parent_path());
    // O_TRUNC drops the content of an existing file first, so the later ftruncate grows it from
    // zero and no old data remains.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("sparse file");
    }
    ::close(fd);
}

} // namespace kelvanor::test
