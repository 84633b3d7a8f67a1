/*
 * Keeps one benchmark run and one model download, each in an optional behind a lock, and lets a
 * new one in only once the previous one's status is final. Every operation does its check and its
 * change inside a single with_lock call, so no other thread can slip in between. The run id ties a
 * caller to its run: after a replacement, updates carrying the old id are refused instead of
 * landing on the new record. Results leave the lock as copies, so a record already returned does
 * not follow later changes.
 */
#include "image/image_states.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {

namespace {

// A record's member, the empty text when absent or of another type.
std::string run_id_of(const json& record) {
    return json_optional_text(find_json_member(record, "run_id")).value_or("");
}

// Replaces a broken lock by the caller's text. T may itself be a Result, as in cancel() and the
// download's update(): TRY then removes only the lock's layer and the inner refusal is returned as
// it is.
template <class T> Result<T> or_text(std::expected<T, BrokenLock> value, std::string_view text) {
    if (!value)
        return fail(std::string(text));
    return std::move(*value);
}

} // namespace

std::string image_record_status(const json& record) {
    return json_optional_text(find_json_member(record, "status")).value_or("");
}

// Any status not listed counts as still running, including the empty text of a record without one,
// so such a record keeps the slot occupied.
bool image_benchmark_finished(std::string_view status) {
    return status == "failed" || status == "completed" || status == "timed_out" ||
           status == "cancelled";
}

bool image_download_finished(std::string_view status) {
    return status == "failed" || status == "completed" || status == "cancelled";
}

// The answer can be outdated once the lock is released, so success here reserves nothing; start()
// decides.
Result<void> ImageBenchmarkState::check_can_start() {
    auto busy = TRY(or_text(slot_.with_lock([](auto& slot) {
        return slot && !image_benchmark_finished(image_record_status(slot->run_record));
    }),
                            kImageBenchmarkUnavailableText));
    if (busy)
        return fail(std::string(kImageBenchmarkActiveText));
    return {};
}

Result<void> ImageBenchmarkState::start(ImageBenchmarkRun run) {
    auto started = TRY(or_text(slot_.with_lock([&](auto& slot) {
        if (slot && !image_benchmark_finished(image_record_status(slot->run_record)))
            return false;
        // Reached only for an empty slot or a finished run; a refused start leaves the current run
        // untouched.
        slot = std::move(run);
        return true;
    }),
                               kImageBenchmarkUnavailableText));
    if (!started)
        return fail(std::string(kImageBenchmarkActiveText));
    return {};
}

Result<json> ImageBenchmarkState::update(std::string_view run_id,
                                         const std::function<void(ImageBenchmarkRun&)>& change) {
    // The empty optional means "no such run" and is turned into an error outside the lock, apart
    // from the lock's own failure.
    auto out = TRY(or_text(slot_.with_lock([&](auto& slot) -> std::optional<json> {
        if (!slot || run_id_of(slot->run_record) != run_id)
            return std::nullopt;
        // Runs with the lock held, so `change` should be short: other users of the slot wait for
        // it.
        change(*slot);
        return slot->run_record;
    }),
                           kImageBenchmarkUnavailableText));
    if (!out)
        return fail(std::string(kImageBenchmarkNotFoundText));
    return std::move(*out);
}

Result<ImageBenchmarkRun> ImageBenchmarkState::current(std::string_view run_id) {
    auto out = TRY(or_text(slot_.with_lock([&](auto& slot) -> std::optional<ImageBenchmarkRun> {
        if (!slot || run_id_of(slot->run_record) != run_id)
            return std::nullopt;
        // A copy, so the caller can work with the prompt id and port without holding the lock,
        // even if the run is replaced meanwhile.
        return *slot;
    }),
                           kImageBenchmarkUnavailableText));
    if (!out)
        return fail(std::string(kImageBenchmarkNotFoundText));
    return std::move(*out);
}

Result<json> ImageBenchmarkState::get(const std::optional<std::string>& run_id) {
    return or_text(slot_.with_lock([&](auto& slot) -> json {
        // No matching run is a successful JSON null, unlike update() and current(), which fail.
        if (!slot || (run_id && run_id_of(slot->run_record) != *run_id))
            return nullptr;
        return slot->run_record;
    }),
                   kImageBenchmarkUnavailableText);
}

Result<void> ImageModelLibraryState::check_idle() {
    auto busy = TRY(or_text(slot_.with_lock([](auto& slot) {
        return slot && !image_download_finished(image_record_status(slot->download_record));
    }),
                            kImageDownloadUnavailableText));
    if (busy)
        return fail(std::string(kImageDownloadBusyText));
    return {};
}

Result<std::shared_ptr<std::atomic<bool>>> ImageModelLibraryState::start(json record) {
    auto out = TRY(or_text(slot_.with_lock([&](auto& slot) -> std::shared_ptr<std::atomic<bool>> {
        // The null pointer stands for "busy" and never reaches the caller as a value.
        if (slot && !image_download_finished(image_record_status(slot->download_record)))
            return nullptr;
        // Each download has its own flag, owned jointly by the slot and the caller. Replacing a
        // finished download neither frees nor resets a flag that an older task still holds.
        auto flag = std::make_shared<std::atomic<bool>>(false);
        slot = ImageModelDownload{std::move(record), flag};
        return flag;
    }),
                           kImageDownloadUnavailableText));
    if (!out)
        return fail(std::string(kImageDownloadBusyText));
    return out;
}

Result<json> ImageModelLibraryState::cancel(std::string_view run_id) {
    return TRY(or_text(slot_.with_lock([&](auto& slot) -> Result<json> {
        if (!slot)
            return fail(std::string(kImageDownloadNoneText));
        auto& record = slot->download_record;
        if (run_id_of(record) != run_id)
            return fail(std::string(kImageDownloadOtherText));
        // Checked before the flag is touched, so a late cancel cannot turn "completed" back into
        // "cancel_requested". A second cancel of a running download passes through and writes the
        // same values again.
        if (image_download_finished(image_record_status(record)))
            return record;
        // The flag first: the task reads it without the lock.
        slot->cancel_flag->store(true);
        record["status"] = "cancel_requested";
        record["headline"] = "Arrêt demandé";
        record["summary"] = "Le flux sera arrêté au prochain bloc ; le fichier partiel géré par "
                            "Kelvanor restera reprenable.";
        return record;
    }),
                       kImageDownloadUnavailableText));
}

Result<json> ImageModelLibraryState::update(std::string_view run_id,
                                            const std::function<void(json&)>& change) {
    return TRY(or_text(slot_.with_lock([&](auto& slot) -> Result<json> {
        if (!slot)
            return fail(std::string(kImageDownloadMissingText));
        if (run_id_of(slot->download_record) != run_id)
            return fail(std::string(kImageDownloadChangedText));
        // Only the record is handed over. Whatever status `change` writes, a cancel request
        // already stored in the flag remains set.
        change(slot->download_record);
        return slot->download_record;
    }),
                       kImageDownloadUnavailableText));
}

Result<json> ImageModelLibraryState::get(const std::optional<std::string>& run_id) {
    return or_text(slot_.with_lock([&](auto& slot) -> json {
        if (!slot || (run_id && run_id_of(slot->download_record) != *run_id))
            return nullptr;
        return slot->download_record;
    }),
                   kImageDownloadUnavailableText);
}

} // namespace kelvanor
