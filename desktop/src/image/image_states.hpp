#pragma once
// The slots of the one current image benchmark run and the one current model
// download. Each slot is shared with the task that a start launches, which
// keeps updating it after the command has answered. Records are the features'
// JSON documents; the slots read only their `run_id` and `status`.
#include "core/json_reader.hpp"
#include "core/poisoning_lock.hpp"
#include "core/result.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kImageBenchmarkUnavailableText =
    "État du benchmark IA Image indisponible.";
inline constexpr std::string_view kImageBenchmarkActiveText =
    "Un benchmark IA Image est déjà actif.";
inline constexpr std::string_view kImageBenchmarkNotFoundText = "Benchmark IA Image introuvable.";

inline constexpr std::string_view kImageDownloadUnavailableText =
    "État de téléchargement IA Image indisponible.";
inline constexpr std::string_view kImageDownloadBusyText =
    "Un téléchargement IA Image est déjà en cours.";
inline constexpr std::string_view kImageDownloadNoneText = "Aucun téléchargement IA Image actif.";
inline constexpr std::string_view kImageDownloadOtherText =
    "Ce téléchargement IA Image n'est plus actif.";
inline constexpr std::string_view kImageDownloadMissingText =
    "Téléchargement IA Image introuvable.";
inline constexpr std::string_view kImageDownloadChangedText =
    "Le téléchargement IA Image courant a changé.";

// A run record's status, the empty text when absent or of another type.
std::string image_record_status(const json& record);
// "failed", "completed", "timed_out", "cancelled".
bool image_benchmark_finished(std::string_view status);
// "failed", "completed", "cancelled" ("cancel_requested" is still running).
bool image_download_finished(std::string_view status);

struct ImageBenchmarkRun {
    json run_record;                      // carries `run_id` and `status`
    std::optional<std::string> prompt_id; // only its digest ever leaves the slot
    std::uint16_t port = 0;
};

class ImageBenchmarkState {
  public:
    // Refused while the slot holds a run that is not finished.
    Result<void> check_can_start();
    // Checks again and installs `run`, replacing a finished one.
    Result<void> start(ImageBenchmarkRun run);
    // Changes the current run when it is `run_id`; returns its record after.
    Result<json> update(std::string_view run_id,
                        const std::function<void(ImageBenchmarkRun&)>& change);
    // The whole current run (for the monitor and cancellation), when it is `run_id`.
    Result<ImageBenchmarkRun> current(std::string_view run_id);
    // The current record when `run_id` is absent or names it; null otherwise.
    Result<json> get(const std::optional<std::string>& run_id);
    void mark_broken() { slot_.mark_broken(); }

  private:
    PoisoningLock<std::optional<ImageBenchmarkRun>> slot_;
};

struct ImageModelDownload {
    json download_record; // carries `run_id`, `status`, `headline`, `summary`
    std::shared_ptr<std::atomic<bool>> cancel_flag;
};

class ImageModelLibraryState {
  public:
    // Refused while a download is not finished (start, and catalog removal).
    Result<void> check_idle();
    // Installs `record` with a fresh cleared flag, which the task reads
    // without the lock.
    Result<std::shared_ptr<std::atomic<bool>>> start(json record);
    // Sets the flag and marks the record "cancel_requested"; a finished
    // download is returned unchanged.
    Result<json> cancel(std::string_view run_id);
    // The download task's update, only while the slot holds its run.
    Result<json> update(std::string_view run_id, const std::function<void(json&)>& change);
    Result<json> get(const std::optional<std::string>& run_id);
    void mark_broken() { slot_.mark_broken(); }

  private:
    PoisoningLock<std::optional<ImageModelDownload>> slot_;
};

} // namespace kelvanor
