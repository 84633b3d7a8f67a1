#pragma once
// The records of model installs: the page's requests, the progress event the
// page listens to, and the results of a pull, a removal, a runtime install
// and a cancel. The three records the page receives keep their members in
// declared order.
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kInstallProgressEvent = "ollama-install-progress";

struct InstallModelRequest {
    std::string model;
    std::optional<std::uint64_t> timeout_seconds;
    std::optional<std::string> runtime;

    // Object form, or an array of exactly (model, timeout or null, runtime or null).
    static Result<InstallModelRequest> from_value(const json& value);
};

// The removal reads the same three members as an install, but stands alone:
// a removal is no install, and what one adds need not reach the other.
struct RemoveModelRequest {
    std::string model;
    std::optional<std::uint64_t> timeout_seconds;
    std::optional<std::string> runtime;

    // Object form, or an array of exactly (model, timeout or null, runtime or
    // null); its refusals read as an install request's, which the page has
    // always been answered with.
    static Result<RemoveModelRequest> from_value(const json& value);
};

struct InstallPreflightRequest {
    std::string model;
    std::optional<std::string> runtime;

    // Object form, or an array of exactly (model, runtime or null).
    static Result<InstallPreflightRequest> from_value(const json& value);
};

// The event's `stream`: which line of the console it is.
enum class ProgressKind {
    command, // "cmd": the command line being run
    output,  // "ollama": a line the tool printed
    info,    // "info"
    warning, // "alerte"
    error,   // "erreur"
    ok,      // "ok"
};
std::string_view progress_kind_text(ProgressKind kind);

// The event's `done` and `success`: an operation still running has neither
// (so "not done but succeeded" cannot be written).
enum class ProgressStage {
    running,   // done false, success false
    succeeded, // done true, success true
    failed,    // done true, success false
};

struct InstallProgressEvent {
    std::string model;
    ProgressKind kind = ProgressKind::info;
    std::string message;
    ProgressStage stage = ProgressStage::running;
};
ordered_json to_ordered(const InstallProgressEvent& event);

// Sends one "ollama-install-progress" event; a page that cannot be reached
// is not the operation's failure.
void emit_install_progress(const EventEmitter& emit, const InstallProgressEvent& event);

struct InstallModelResult {
    std::string model;
    bool success = false;
    std::uint64_t elapsed_ms = 0;
    std::string output_preview;
    std::optional<std::string> error;
    std::uint64_t created_at_ms = 0;
};
ordered_json to_ordered(const InstallModelResult& result);

struct CancelInstallResult {
    std::string model;
    bool cancelled = false;
    std::string message;
    std::uint64_t created_at_ms = 0;
};
ordered_json to_ordered(const CancelInstallResult& result);

} // namespace kelvanor
