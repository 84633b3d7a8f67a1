#pragma once
// The one fixed image benchmark run: after the native consent and a second
// plan, the fixed graph is submitted to ComfyUI on 127.0.0.1 and a detached
// monitor follows only the history of that prompt until it ends. The run
// lives in `ImageBenchmarkState`; the lock is taken for one read or update at
// a time, never across an exchange, a sleep or the dialog.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "image/image_benchmark_plan.hpp"
#include "image/image_states.hpp"
#include "platform/app_handle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kImageBenchmarkRunSchema =
    "kelvanor.comfyui_image_benchmark_run.v1";
inline constexpr std::string_view kImageBenchmarkCancelledText =
    "image_benchmark_cancelled_by_user: rendu standard annulé dans la boîte de dialogue système";

enum class HistoryOutcome { pending, succeeded, failed, execution_error };

// What one history answer says about the prompt. ComfyUI reports a failed
// execution with `completed` false, so the error is read from `status_str`
// and its messages, not from completion; `summary` names the failing node
// type and exception type when ComfyUI gave them.
struct HistoryReading {
    HistoryOutcome outcome = HistoryOutcome::pending;
    std::string summary;
};

// "img-<ms>-<16 hex>".
std::string new_image_benchmark_run_id();
// Trimmed; 1 to 96 bytes of [A-Za-z0-9-]; nothing otherwise.
std::optional<std::string> validate_prompt_id(std::string_view text);
HistoryReading comfyui_history_outcome(const json& history, std::string_view prompt_id);
// The consent texts for a runnable plan with a selected checkpoint.
Result<ConfirmDialog> image_benchmark_confirmation(const ImageBenchmarkPlan& plan);

// The run document's text, fields in their declared order.
std::string serialize_image_benchmark_run(const json& record);

// How the monitor waits and tells time; tests run the three minutes in
// milliseconds.
struct ImageBenchmarkMonitorEnv {
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> monotonic_now;
};

struct ImageBenchmarkRunEnv {
    ImageBenchmarkMonitorEnv monitor;
    // Starts the monitor detached; never awaited. Left empty (the real
    // run's), the monitor runs on the application's blocking pool.
    std::function<void(std::function<void()>)> spawn;

    static ImageBenchmarkRunEnv real();
};

// The start: the run document's text (a failed submission included), or the
// French error of a step that registered nothing.
Result<std::string> start_comfyui_image_benchmark(const AppHandle& app,
                                                  const std::shared_ptr<ImageBenchmarkState>& state,
                                                  const ImageBenchmarkRequest& request,
                                                  const ImageBenchmarkRunEnv& env);

// Follows one prompt's history until the run ends.
void monitor_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                     const std::string& run_id, const std::string& prompt_id,
                                     std::uint16_t port, std::uint64_t started_at_ms,
                                     const ImageBenchmarkMonitorEnv& env);

// The targeted removal of a queued prompt; a terminal run is answered as it is.
Result<std::string>
cancel_pending_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                       const std::string& run_id);

// The current run's text, or "null" when the slot is empty or holds another run.
Result<std::string> get_comfyui_image_benchmark(const std::shared_ptr<ImageBenchmarkState>& state,
                                                const std::optional<std::string>& run_id);

} // namespace kelvanor
