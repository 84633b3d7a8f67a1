#include "ollama/install_records.hpp"

namespace kelvanor {
namespace {

std::string wrong_length(std::size_t found, std::string_view record, std::size_t fields) {
    if (found > fields)
        return "invalid length " + std::to_string(found) + ", expected fewer elements in array";
    return "invalid length " + std::to_string(found) + ", expected struct " + std::string(record) +
           " with " + std::to_string(fields) + " elements";
}

std::string expected_struct(std::string_view record) {
    return "struct " + std::string(record);
}

} // namespace

Result<InstallModelRequest> InstallModelRequest::from_value(const json& value) {
    constexpr std::string_view name = "InstallModelRequest";
    InstallModelRequest out;
    if (value.is_array()) {
        if (value.size() != 3)
            return fail(wrong_length(value.size(), name, 3));
        auto model = decode_as<std::string>(value[0]);
        if (!model)
            return fail(model.error());
        auto timeout = decode_as<std::optional<std::uint64_t>>(value[1]);
        if (!timeout)
            return fail(timeout.error());
        auto runtime = decode_as<std::optional<std::string>>(value[2]);
        if (!runtime)
            return fail(runtime.error());
        out.model = std::move(*model);
        out.timeout_seconds = *timeout;
        out.runtime = std::move(*runtime);
        return out;
    }
    if (!value.is_object())
        return fail(invalid_type(value, expected_struct(name)));
    auto fields = FieldReader::open(value, name);
    if (!fields)
        return fail(fields.error());
    auto model = fields->required<std::string>("model");
    if (!model)
        return fail(model.error());
    auto timeout = fields->optional<std::uint64_t>("timeout_seconds");
    if (!timeout)
        return fail(timeout.error());
    auto runtime = fields->optional<std::string>("runtime");
    if (!runtime)
        return fail(runtime.error());
    out.model = std::move(*model);
    out.timeout_seconds = *timeout;
    out.runtime = std::move(*runtime);
    return out;
}

Result<InstallPreflightRequest> InstallPreflightRequest::from_value(const json& value) {
    constexpr std::string_view name = "InstallPreflightRequest";
    InstallPreflightRequest out;
    if (value.is_array()) {
        if (value.size() != 2)
            return fail(wrong_length(value.size(), name, 2));
        auto model = decode_as<std::string>(value[0]);
        if (!model)
            return fail(model.error());
        auto runtime = decode_as<std::optional<std::string>>(value[1]);
        if (!runtime)
            return fail(runtime.error());
        out.model = std::move(*model);
        out.runtime = std::move(*runtime);
        return out;
    }
    if (!value.is_object())
        return fail(invalid_type(value, expected_struct(name)));
    auto fields = FieldReader::open(value, name);
    if (!fields)
        return fail(fields.error());
    auto model = fields->required<std::string>("model");
    if (!model)
        return fail(model.error());
    auto runtime = fields->optional<std::string>("runtime");
    if (!runtime)
        return fail(runtime.error());
    out.model = std::move(*model);
    out.runtime = std::move(*runtime);
    return out;
}

json to_value(const InstallProgressEvent& event) {
    return json{{"model", event.model},
                {"stream", event.stream},
                {"message", event.message},
                {"done", event.done},
                {"success", event.success}};
}

void emit_install_progress(const EventEmitter& emit, const InstallProgressEvent& event) {
    if (!emit)
        return;
    try {
        emit(kInstallProgressEvent, to_value(event));
    } catch (...) {
        // The page may be gone; the operation goes on without it.
    }
}

json to_value(const InstallModelResult& result) {
    return json{{"model", result.model},
                {"success", result.success},
                {"elapsed_ms", result.elapsed_ms},
                {"output_preview", result.output_preview},
                {"error", result.error ? json(*result.error) : json(nullptr)},
                {"created_at_ms", result.created_at_ms}};
}

json to_value(const CancelInstallResult& result) {
    return json{{"model", result.model},
                {"cancelled", result.cancelled},
                {"message", result.message},
                {"created_at_ms", result.created_at_ms}};
}

} // namespace kelvanor
