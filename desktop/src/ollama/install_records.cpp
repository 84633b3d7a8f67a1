/*
 * Turns the page's JSON requests into typed records, and the records of an install or a cancel
 * back into JSON. Reading goes through RecordReader, where TRY returns the first refusal at once,
 * so a caller gets a whole request or one error text. Writing goes through the to_ordered
 * overloads, where the order of the initializers is the order of the keys. Progress events take
 * the same path and are then handed to the page's emitter as text.
 */
#include "ollama/install_records.hpp"

#include "core/program_log.hpp"

namespace kelvanor {

namespace {

// Both model requests: (model, timeout_seconds, runtime), read under one name.
template <class Request> Result<Request> read_model_request(const json& value) {
    // The number given to each read is the member's slot in the array form, the name its key in
    // the object form; slots, names and the count of 3 must change together.
    auto fields = TRY(RecordReader::open(value, "InstallModelRequest", 3));
    auto model = TRY(fields.required<std::string>(0, "model"));
    auto timeout = TRY(fields.optional<std::uint64_t>(1, "timeout_seconds"));
    auto runtime = TRY(fields.optional<std::string>(2, "runtime"));
    return Request{std::move(model), timeout, std::move(runtime)};
}

} // namespace

Result<InstallModelRequest> InstallModelRequest::from_value(const json& value) {
    return read_model_request<InstallModelRequest>(value);
}

Result<RemoveModelRequest> RemoveModelRequest::from_value(const json& value) {
    return read_model_request<RemoveModelRequest>(value);
}

Result<InstallPreflightRequest> InstallPreflightRequest::from_value(const json& value) {
    auto fields = TRY(RecordReader::open(value, "InstallPreflightRequest", 2));
    auto model = TRY(fields.required<std::string>(0, "model"));
    auto runtime = TRY(fields.optional<std::string>(1, "runtime"));
    return InstallPreflightRequest{std::move(model), std::move(runtime)};
}

std::string_view progress_kind_text(ProgressKind kind) {
    switch (kind) {
    case ProgressKind::command:
        return "cmd";
    case ProgressKind::output:
        return "ollama";
    case ProgressKind::info:
        return "info";
    case ProgressKind::warning:
        return "alerte";
    case ProgressKind::error:
        return "erreur";
    case ProgressKind::ok:
        return "ok";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "info";
}

ordered_json to_ordered(const InstallProgressEvent& event) {
    return ordered_json{{"model", event.model},
                        {"stream", progress_kind_text(event.kind)},
                        {"message", event.message},
                        {"done", event.stage != ProgressStage::running},
                        {"success", event.stage == ProgressStage::succeeded}};
}

void emit_install_progress(const EventEmitter& emit, const InstallProgressEvent& event) {
    // Having no emitter is an ordinary case, so it returns without logging a fault.
    if (!emit)
        return;
    try {
        emit(kInstallProgressEvent, declared_json_text(to_ordered(event)));
    } catch (...) {
        // The page may be gone; the operation goes on without it.
        log_fault("an install progress event could not reach the page");
    }
}

ordered_json to_ordered(const InstallModelResult& result) {
    return ordered_json{
        {"model", result.model},
        {"success", result.success},
        {"elapsed_ms", result.elapsed_ms},
        {"output_preview", result.output_preview},
        {"error", result.error ? ordered_json(*result.error) : ordered_json(nullptr)},
        {"created_at_ms", result.created_at_ms}};
}

ordered_json to_ordered(const CancelInstallResult& result) {
    return ordered_json{{"model", result.model},
                        {"cancelled", result.cancelled},
                        {"message", result.message},
                        {"created_at_ms", result.created_at_ms}};
}

} // namespace kelvanor
