#pragma once
// A ComfyUI Desktop installation on disk for tests: a temporary folder with
// XDG_CONFIG_HOME pointed at it, a config.json whose basePath names a folder
// inside it, and helpers for model files (sparse, so catalog sizes of
// several GB cost nothing). XDG_CONFIG_HOME is restored at the end.
#include "image/comfyui_model_catalog.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::test {

// A catalog row of three bytes ("abc"), id "tiny", so the hash paths run on
// real content instead of a multi-gigabyte model.
CatalogModel tiny_catalog_model();
// The real catalog with the tiny row beside it, as a catalog lookup.
std::optional<CatalogModel> catalog_with_tiny_row(std::string_view id);

class FakeComfyuiDesktop {
  public:
    FakeComfyuiDesktop();
    ~FakeComfyuiDesktop();
    FakeComfyuiDesktop(const FakeComfyuiDesktop&) = delete;
    FakeComfyuiDesktop& operator=(const FakeComfyuiDesktop&) = delete;

    const std::filesystem::path& root() const { return dir_.root(); }
    std::filesystem::path config_file() const;
    std::filesystem::path models() const;
    std::filesystem::path checkpoints() const { return models() / "checkpoints"; }

    void write_config(const std::string& text);
    // A file of `size` bytes, all holes, with parents created.
    static void sparse_file(const std::filesystem::path& path, std::uint64_t size);

  private:
    TempAppDir dir_;
    std::optional<std::string> saved_config_home_;
};

} // namespace kelvanor::test
