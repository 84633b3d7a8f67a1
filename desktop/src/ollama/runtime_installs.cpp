#include "ollama/runtime_installs.hpp"

#include "core/clock.hpp"
#include "ollama/ollama_cli.hpp"
#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kelvanor {
namespace {

std::string system_reason(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void run_detached_child(const char* path, char* const argv[], int report_fd) {
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2)
            ::close(null_fd);
    }
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        const int err = errno;
        [[maybe_unused]] auto n = ::write(report_fd, &err, sizeof err);
        ::_exit(1);
    }
    if (grandchild > 0)
        ::_exit(0); // the grandchild is adopted and never waited for by us
    ::execv(path, argv);
    const int err = errno;
    [[maybe_unused]] auto n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

InstallModelResult runtime_result(std::string model, bool success, std::uint64_t elapsed,
                                  std::string preview, std::optional<std::string> error) {
    return {std::move(model), success, elapsed, std::move(preview), std::move(error), now_ms()};
}

} // namespace

Result<std::string> ollama_download_url() {
    const char* set = std::getenv(std::string(kOllamaDownloadUrlSetting).c_str());
    const std::string url = set && *set ? set : std::string(kOllamaDownloadUrl);
    const std::string_view rest = std::string_view(url).substr(0, 8) == "https://"
                                      ? std::string_view(url).substr(8)
                                      : std::string_view{};
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    bool clean = !authority.empty() && authority.find('@') == std::string_view::npos;
    for (const unsigned char c : url)
        clean = clean && c > 0x20 && c != 0x7F;
    if (!clean)
        return fail("adresse de la page Ollama refusée");
    return url;
}

Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args) {
    const auto path = find_program(program);
    if (!path)
        return fail(system_reason(ENOENT));
    std::vector<std::string> words{path->string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string path_text = path->string();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return fail(system_reason(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(system_reason(err));
    }
    if (child == 0) {
        ::close(report[0]);
        run_detached_child(path_text.c_str(), argv.data(), report[1]);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an errno arrives otherwise.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err))
        return fail(system_reason(err));
    return {};
}

Result<InstallModelResult> install_ollama_runtime(const AppHandle& app, const ProbeEnv& env) {
    const auto start = std::chrono::steady_clock::now();
    auto emit = [&](ProgressKind kind, std::string message, ProgressStage stage) {
        emit_install_progress(app.emit, {"ollama", kind, std::move(message), stage});
    };
    if (run_ollama_command(env, false, "--version")) {
        emit(ProgressKind::ok, "Ollama est déjà installé et accessible.", ProgressStage::succeeded);
        return runtime_result("ollama", true, elapsed_ms(start), "Ollama déjà installé.",
                              std::nullopt);
    }
    const auto url = ollama_download_url();
    const auto opened = url ? launch_detached("xdg-open", {*url}) : Result<void>(fail(url.error()));
    if (!opened) {
        const std::string message =
            "Impossible de lancer l'installation automatique Ollama: ouverture page Ollama "
            "impossible (Impossible d'ouvrir Ollama: " +
            opened.error() + ")";
        emit(ProgressKind::error, message, ProgressStage::failed);
        return runtime_result("ollama", false, elapsed_ms(start), "", message);
    }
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
    const std::string message =
        "WSL ne s'applique pas sous Linux : Ollama s'installe directement sur ce système.";
    emit_install_progress(app.emit, {"wsl", ProgressKind::ok, message, ProgressStage::succeeded});
    return runtime_result("wsl", true, elapsed_ms(start), message, std::nullopt);
}

} // namespace kelvanor
