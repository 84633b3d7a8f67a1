/*
 * Answers an install request by what is found on the machine: a runtime that answers, or a program
 * that is merely present, ends in success with nothing opened, and only otherwise is the download
 * page handed to xdg-open. Every outcome is told twice, as progress events through app.emit and in
 * the returned InstallModelResult. A page that cannot be opened is reported as success=false
 * inside a good Result, so callers must look at both levels.
 */
#include "ollama/runtime_installs.hpp"

#include "core/clock.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/external_opener.hpp"
#include "platform/process.hpp"
#include "platform/settings.hpp"

#include <chrono>
#include <cstdlib>

namespace kelvanor {
namespace {

// Measured on the steady clock, so setting the system time cannot turn the difference negative; a
// negative value would wrap to a huge one in the unsigned cast.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
}

InstallModelResult runtime_result(std::string model, bool success, std::uint64_t elapsed,
                                  std::string preview, std::optional<std::string> error) {
    return {std::move(model), success, elapsed, std::move(preview), std::move(error), now_ms()};
}

} // namespace

Result<std::string> ollama_download_url() {
    const auto set = read_setting(kOllamaDownloadUrlSetting);
    // An empty setting counts as unset and gives the default page.
    const std::string url = set && !set->empty() ? *set : std::string(kOllamaDownloadUrl);
    const std::string_view rest = std::string_view(url).substr(0, 8) == "https://"
                                      ? std::string_view(url).substr(8)
                                      : std::string_view{};
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    bool clean = !authority.empty() && authority.find('@') == std::string_view::npos;
    // Read as unsigned so that bytes of non-ASCII characters, 0x80 and up, pass the comparison
    // with 0x20 instead of counting as negative.
    for (const unsigned char c : url)
        clean = clean && c > 0x20 && c != 0x7F;
    if (!clean)
        return fail("adresse de la page Ollama refusée");
    return url;
}

Result<InstallModelResult> install_ollama_runtime(const AppHandle& app, const ProbeEnv& env) {
    const auto start = std::chrono::steady_clock::now();
    auto emit = [&](ProgressKind kind, std::string message, ProgressStage stage) {
        emit_install_progress(app.emit, {"ollama", kind, std::move(message), stage});
    };
    // The list comes from Ollama's server: it answers only when the runtime
    // is installed and running.
    if (run_ollama_command(env, OllamaRuntime::native, "list")) {
        emit(ProgressKind::ok, "Ollama est déjà installé et accessible.", ProgressStage::succeeded);
        return runtime_result("ollama", true, elapsed_ms(start), "Ollama déjà installé.",
                              std::nullopt);
    }
    // Installed with its server stopped: downloading it again would not start it.
    if (find_program("ollama", env.search_path)) {
        emit(ProgressKind::info, std::string(kOllamaStoppedText), ProgressStage::succeeded);
        return runtime_result("ollama", true, elapsed_ms(start), std::string(kOllamaStoppedText),
                              std::nullopt);
    }
    const auto url = ollama_download_url();
    // A refused address takes the same path as a failed launch, so one branch below reports both.
    // The address is a single list element, not part of a command string.
    const auto opened = url ? launch_detached("xdg-open", {*url}) : Result<void>(fail(url.error()));
    if (!opened) {
        const std::string message =
            "Impossible de lancer l'installation automatique Ollama: ouverture page Ollama "
            "impossible (Impossible d'ouvrir Ollama: " +
            opened.error() + ")";
        emit(ProgressKind::error, message, ProgressStage::failed);
        return runtime_result("ollama", false, elapsed_ms(start), "", message);
    }
    // The running event comes first because the succeeded one closes the request. Success here
    // means that the page was opened, not that Ollama is installed.
    emit(ProgressKind::command, "page officielle Ollama ouverte", ProgressStage::running);
    emit(ProgressKind::info,
         "Page officielle Ollama ouverte. Installe Ollama depuis cette page, puis relance le "
         "scan.",
         ProgressStage::succeeded);
    return runtime_result("ollama", true, elapsed_ms(start), "Page officielle Ollama ouverte.",
                          std::nullopt);
}

Result<InstallModelResult> install_wsl_runtime(const AppHandle& app) {
    const auto start = std::chrono::steady_clock::now();
    // One text for both the event and the result; nothing on the machine is examined.
    const std::string message =
        "WSL ne s'applique pas sous Linux : Ollama s'installe directement sur ce système.";
    emit_install_progress(app.emit, {"wsl", ProgressKind::ok, message, ProgressStage::succeeded});
    return runtime_result("wsl", true, elapsed_ms(start), message, std::nullopt);
}

} // namespace kelvanor
