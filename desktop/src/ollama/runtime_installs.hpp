#pragma once
// Getting the Ollama runtime onto this machine. Nothing downloaded is ever
// run here: when the program is missing, the official download page is
// opened in the user's browser and the user installs from there; when it is
// there with its server stopped, the answer says how to start it. WSL does
// not apply on Linux, and the answer says so.
#include "core/result.hpp"
#include "ollama/install_records.hpp"
#include "platform/app_handle.hpp"
#include "platform/probe_env.hpp"

#include <string>

namespace kelvanor {

// The setting that names the download page, and its default.
inline constexpr std::string_view kOllamaDownloadUrlSetting = "KELVANOR_OLLAMA_DOWNLOAD_URL";
inline constexpr std::string_view kOllamaDownloadUrl = "https://ollama.com/download";
inline constexpr std::string_view kOllamaStoppedText =
    "Ollama est installé mais arrêté : lance « ollama serve » dans un terminal (ou démarre le "
    "service ollama), puis relance l'analyse.";

// The page address from the setting; refused unless it is an https address
// without user info, spaces or control characters.
Result<std::string> ollama_download_url();

Result<InstallModelResult> install_ollama_runtime(const AppHandle& app, const ProbeEnv& env);
Result<InstallModelResult> install_wsl_runtime(const AppHandle& app);

} // namespace kelvanor
