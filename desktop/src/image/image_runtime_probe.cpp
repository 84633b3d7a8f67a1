/*
 * Asks a ComfyUI on this machine for its system statistics and reduces the reply to a small set of
 * bounded, cleaned facts. probe_comfyui_system_stats sends the request and sorts the outcome: some
 * failures return an error, others a valid probe marked not detected with a failure class. A 2xx
 * reply with valid JSON goes on to parse_comfyui_system_stats, which needs a usable version before
 * it reports a runtime. The response record is filled step by step along this path and moved into
 * the probe at the end. The remaining functions turn a finished probe into a short identity or
 * ordered JSON.
 */
#include "image/image_runtime_probe.hpp"

#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "platform/http/http_client.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// 2^50 bytes, or 1 PiB. Larger counts are lowered to this value rather than dropped, so an absurd
// figure still yields a device.
constexpr std::uint64_t kVramCap = std::uint64_t{1} << 50;
// Counts entries looked at, not devices kept: if two of the first eight entries are unusable, at
// most six devices come out, even when more follow.
constexpr std::size_t kMaxDevicesExamined = 8;

// Changes A-Z alone, by adding 32 ('A' 65 becomes 'a' 97). Bytes of multi-byte UTF-8 characters
// pass unchanged, and the locale has no influence.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

// Both field readers below drop a value that contains either separator, so file paths do not reach
// the report through them.
bool has_slash(std::string_view text) {
    return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

// Drops U+0000-U+001F and U+007F-U+009F from well-formed UTF-8.
std::string without_controls(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // char may be signed, in which case 0xC2 would compare as a negative number and the test
        // below could not match.
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of a multi-byte UTF-8 character are 0x80 or higher, so this test cannot cut one in
        // half.
        if (byte < 0x20 || byte == 0x7F)
            continue;
        // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F, so both bytes must go. C2
        // 85 is removed, while C2 A0, a no-break space, stays. The length test comes first to keep
        // the look-ahead inside the text.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// An unusable count stays absent and becomes null in the output, distinct from a reported 0, which
// is kept.
std::optional<std::uint64_t> capped_bytes(const json& entry, const char* key) {
    const std::optional<std::uint64_t> count = json_whole_count(find_json_member(entry, key));
    if (!count)
        return std::nullopt;
    return std::min(*count, kVramCap);
}

std::uint64_t elapsed_since(std::chrono::steady_clock::time_point start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    // A negative count would turn into a huge number in the unsigned cast, so it is reported as 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// A missing header, or one with a byte outside tab and printable ASCII, gives false. Otherwise
// "json" anywhere is enough, so "application/problem+json" counts. The result is recorded as
// evidence; it does not decide whether the body is parsed.
bool json_content_type(const std::optional<std::string>& value) {
    if (!value)
        return false;
    for (const unsigned char c : *value) {
        if (c != '\t' && (c < 32 || c > 126))
            return false;
    }
    return ascii_lower(*value).find("json") != std::string::npos;
}

// Leaves runtime and devices at their defaults. The response keeps what the caller measured so
// far, so status and elapsed time must be set before the call.
ComfyuiRuntimeProbe not_detected(std::uint16_t port, RuntimeProbeResponse response,
                                 std::string failure_class) {
    ComfyuiRuntimeProbe probe;
    probe.observed_at_ms = now_ms();
    probe.port = port;
    response.failure_class = std::move(failure_class);
    probe.response = std::move(response);
    return probe;
}

// Writes an absent value as null instead of leaving the key out, so the report has the same
// members in both cases.
template <class T> ordered_json optional_value(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

} // namespace

Result<ImageRuntimeProbeRequest> ImageRuntimeProbeRequest::from_value(const json& value) {
    const auto reader = TRY(FieldReader::open(value, "ImageRuntimeProbeRequest"));
    // Read as 32 bits so that an oversized port is still intact for the check below. Narrowed at
    // once, 70000 would become 70000 - 65536 = 4464, a different valid port. Port 0 passes here
    // and is refused when the probe starts.
    const auto port = TRY(reader.optional<std::uint32_t>("port"));
    if (port && *port > 65535)
        return fail(invalid_value(json_at_or_null(value, "/port"), "u16"));
    ImageRuntimeProbeRequest request;
    if (port)
        request.port = static_cast<std::uint16_t>(*port);
    return request;
}

// Keeps the first word only, so "0.3.50 (local build)" gives "0.3.50". The slash test covers that
// whole word, but the character test sees just the part left after the cut to max_chars. Letters,
// digits and + - . _ pass, as in "2.7.1+cu128"; another character rejects the value instead of
// being removed.
std::optional<std::string> probe_version_field(const json& value, std::size_t max_chars) {
    if (!value.is_string())
        return std::nullopt;
    const auto tokens = split_white_space(value.get_ref<const std::string&>());
    if (tokens.empty() || has_slash(tokens.front()))
        return std::nullopt;
    const std::string_view kept = first_scalars(tokens.front(), max_chars);
    const bool plain = std::all_of(kept.begin(), kept.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.' || c == '_';
    });
    if (!plain)
        return std::nullopt;
    return std::string(kept);
}

// Returns an empty string for a non-string, a text with a slash or backslash, or one with nothing
// visible left. Controls are deleted, not replaced by a space: "RTX", a tab and "3060" become
// "RTX3060". Trimming comes after the cut, so leading spaces use up part of max_chars.
std::string probe_text_field(const json& value, std::size_t max_chars) {
    if (!value.is_string() || has_slash(value.get_ref<const std::string&>()))
        return "";
    const std::string clean = without_controls(value.get_ref<const std::string&>());
    return std::string(trim_white_space(first_scalars(clean, max_chars)));
}

// Returns nullopt for an entry that is not an object, or that has neither a usable name nor a
// usable type. Other bad members cost just their own field. A missing member reads as null, so the
// text fields need no separate presence test.
std::optional<RuntimeProbeDevice> parse_comfyui_device(const json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto member = [&](const char* key) -> const json& {
        return json_at_or_null(entry, std::string("/") + key);
    };
    RuntimeProbeDevice device;
    device.name = probe_text_field(member("name"), 160);
    const std::string type = ascii_lower(probe_text_field(member("type"), 32));
    // "CUDA" is lowered and kept, a type outside this list becomes "other", and a missing or
    // unusable one becomes "unknown". The name test below relies on that difference: an unnamed
    // device is kept under a placeholder unless its type is "unknown".
    if (type == "cuda" || type == "cpu" || type == "mps" || type == "xpu" ||
        type == "privateuseone")
        device.device_type = type;
    else
        device.device_type = type.empty() ? "unknown" : "other";
    if (device.name.empty()) {
        if (device.device_type == "unknown")
            return std::nullopt;
        device.name = "Périphérique non nommé";
    }
    const json index = member("index");
    // The parser stores non-negative integers as unsigned, so a value above INT64_MAX would turn
    // negative in the signed read below. Such an index, like a fractional or missing one, is left
    // unset.
    if (index.is_number_integer() &&
        (!index.is_number_unsigned() ||
         index.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)))
        device.index = index.get<std::int64_t>();
    device.vram_total_bytes = capped_bytes(entry, "vram_total");
    device.vram_free_bytes = capped_bytes(entry, "vram_free");
    device.torch_vram_total_bytes = capped_bytes(entry, "torch_vram_total");
    device.torch_vram_free_bytes = capped_bytes(entry, "torch_vram_free");
    return device;
}

// Decides whether the JSON really describes a ComfyUI: `system` must be an object, `devices` an
// array, and the version must pass its check. Otherwise the probe is not detected. An empty device
// array is accepted, so callers must handle a detected runtime without devices.
ComfyuiRuntimeProbe parse_comfyui_system_stats(const json& value, std::uint16_t port,
                                               RuntimeProbeResponse response) {
    const json* system = find_json_member(value, "system");
    const json* devices = find_json_member(value, "devices");
    if (!system || !system->is_object() || !devices || !devices->is_array())
        return not_detected(port, std::move(response), "unrecognized_response");
    const auto field = [&](const char* key) -> const json& {
        return json_at_or_null(*system, std::string("/") + key);
    };
    auto version = probe_version_field(field("comfyui_version"), 64);
    if (!version)
        return not_detected(port, std::move(response), "unrecognized_response");

    RuntimeProbeSystem runtime;
    runtime.comfyui_version = std::move(*version);
    const std::string os = ascii_lower(probe_text_field(field("os"), 32));
    // Tested as a prefix because "darwin" ends in "win"; a search anywhere would file macOS under
    // Windows. An OS text that is empty or matches nothing, such as "posix", ends up as "other".
    if (os.starts_with("win"))
        runtime.os_family = "windows";
    else if (os.find("linux") != std::string::npos)
        runtime.os_family = "linux";
    else if (os.find("darwin") != std::string::npos || os.find("mac") != std::string::npos)
        runtime.os_family = "macos";
    else
        runtime.os_family = "other";
    // From here on a bad value just leaves its field unset; it no longer makes the probe fail.
    runtime.python_version = probe_version_field(field("python_version"), 32);
    runtime.pytorch_version = probe_version_field(field("pytorch_version"), 32);
    if (field("embedded_python").is_boolean())
        runtime.embedded_python = field("embedded_python").get<bool>();

    ComfyuiRuntimeProbe probe;
    probe.observed_at_ms = now_ms();
    probe.port = port;
    probe.runtime = std::move(runtime);
    const std::size_t examined = std::min(devices->size(), kMaxDevicesExamined);
    for (std::size_t i = 0; i < examined; ++i) {
        if (auto device = parse_comfyui_device(devices->at(i)))
            probe.devices.push_back(std::move(*device));
    }
    // A caller may hand in a response that already carries a failure class; a detected probe must
    // not show one.
    response.failure_class.reset();
    probe.response = std::move(response);
    return probe;
}

// An error means the probe could not be carried out properly: port 0, an invalid request, an
// oversized reply or one that broke off. Finding no usable ComfyUI is a normal result with a
// failure class.
Result<ComfyuiRuntimeProbe> probe_comfyui_system_stats(std::optional<std::uint16_t> requested) {
    const std::uint16_t port = requested.value_or(kComfyDefaultPort);
    if (port == 0)
        return fail(std::string(kComfyPortText));
    // Started before the request is built, so on success the elapsed time covers connection,
    // transfer and JSON parsing.
    const auto start = std::chrono::steady_clock::now();

    HttpRequest request;
    // The host is a fixed literal and the caller chooses the port alone, which is what the
    // endpoint and network_scope members of the report state.
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/system_stats";
    request.headers = {{"Accept", "application/json"}};
    request.connect_timeout = std::chrono::milliseconds(750);
    request.total_timeout = std::chrono::milliseconds(2500);
    request.max_reply_bytes = kComfyProbeBodyBytes;
    request.follow_redirects = false;
    request.allow_proxy = false;
    const HttpResult reply = http_send(request);

    RuntimeProbeResponse response;
    if (!reply) {
        const HttpError& error = reply.error();
        // These three tests must precede the failure classes. A timeout after the reply has begun
        // is a read error, since something did answer; a timeout before that is "timeout" on a
        // probe that is not detected.
        if (error.kind == HttpErrorKind::too_large)
            return fail(std::string(kComfyProbeTooLargeText));
        if (error.kind == HttpErrorKind::invalid_request)
            return fail(std::string(kComfyProbeClientText));
        if (error.response_started)
            return fail(std::string(kComfyProbeReadText));
        response.elapsed_ms = elapsed_since(start);
        const char* failure = error.kind == HttpErrorKind::timeout   ? "timeout"
                              : error.kind == HttpErrorKind::connect ? "connection_refused"
                                                                     : "request_failed";
        return not_detected(port, std::move(response), failure);
    }
    response.http_status = reply->status;
    response.content_type_json = json_content_type(reply->header("Content-Type"));
    // Separated from other failures so that a redirect is named as such. What remains outside 2xx,
    // such as 404 or 500, becomes http_status_not_success. Neither branch sets bytes_read.
    if (reply->status >= 300 && reply->status <= 399) {
        response.elapsed_ms = elapsed_since(start);
        return not_detected(port, std::move(response), "redirect_refused");
    }
    if (reply->status < 200 || reply->status > 299) {
        response.elapsed_ms = elapsed_since(start);
        return not_detected(port, std::move(response), "http_status_not_success");
    }
    response.bytes_read = reply->body.size();
    auto parsed = parse_json_strict(reply->body);
    response.elapsed_ms = elapsed_since(start);
    if (!parsed)
        return not_detected(port, std::move(response), "invalid_json");
    return parse_comfyui_system_stats(*parsed, port, std::move(response));
}

// Also empty for a detected runtime that listed no usable device, because the summary takes its
// name and type from the first one kept.
std::optional<RuntimeSummary> comfyui_runtime_identity(const ComfyuiRuntimeProbe& probe) {
    if (!probe.detected() || probe.devices.empty())
        return std::nullopt;
    return RuntimeSummary{probe.runtime->comfyui_version, probe.devices.front().name,
                          probe.devices.front().device_type};
}

// ordered_json writes members in insertion order, so the order of these assignments is part of the
// output format.
ordered_json comfyui_runtime_probe_to_ordered(const ComfyuiRuntimeProbe& probe) {
    const bool detected = probe.detected();
    ordered_json out = ordered_json::object();
    out["schema_version"] = kComfyRuntimeProbeSchema;
    out["status"] = detected ? "detected" : "not_detected";
    out["title"] = "Runtime ComfyUI local";
    out["headline"] = detected ? "ComfyUI répond en local" : "ComfyUI non détecté sur ce port";
    out["summary"] =
        detected ? "Version " + probe.runtime->comfyui_version + " observée sur " +
                       (probe.devices.empty() ? std::string("périphérique non nommé")
                                              : probe.devices.front().name) +
                       ". Aucun workflow, modèle ou fichier n'a été lu."
                 : std::string("Ce résultat ne prouve pas que ComfyUI est absent ou non "
                               "installé. Vérifiez qu'il est lancé et que le port est correct.");
    out["observed_at_ms"] = probe.observed_at_ms;

    ordered_json endpoint = ordered_json::object();
    endpoint["host_class"] = "loopback_ipv4";
    endpoint["port"] = probe.port;
    endpoint["path"] = "/system_stats";
    endpoint["method"] = "GET";
    endpoint["redirects_allowed"] = false;
    out["endpoint"] = std::move(endpoint);

    if (detected) {
        const RuntimeProbeSystem& s = *probe.runtime;
        ordered_json runtime = ordered_json::object();
        runtime["comfyui_version"] = s.comfyui_version;
        runtime["os_family"] = s.os_family;
        runtime["python_version"] = optional_value(s.python_version);
        runtime["pytorch_version"] = optional_value(s.pytorch_version);
        runtime["embedded_python"] = optional_value(s.embedded_python);
        out["runtime"] = std::move(runtime);
    } else {
        out["runtime"] = nullptr;
    }
    out["devices"] = ordered_json::array();
    for (const RuntimeProbeDevice& d : probe.devices) {
        ordered_json device = ordered_json::object();
        device["name"] = d.name;
        device["device_type"] = d.device_type;
        device["index"] = optional_value(d.index);
        device["vram_total_bytes"] = optional_value(d.vram_total_bytes);
        device["vram_free_bytes"] = optional_value(d.vram_free_bytes);
        device["torch_vram_total_bytes"] = optional_value(d.torch_vram_total_bytes);
        device["torch_vram_free_bytes"] = optional_value(d.torch_vram_free_bytes);
        out["devices"].push_back(std::move(device));
    }

    const RuntimeProbeResponse& r = probe.response;
    ordered_json response = ordered_json::object();
    response["http_status"] = optional_value(r.http_status);
    response["elapsed_ms"] = r.elapsed_ms;
    response["bytes_read"] = r.bytes_read;
    response["content_type_json"] = r.content_type_json;
    response["failure_class"] = optional_value(r.failure_class);
    out["response"] = std::move(response);

    ordered_json evidence = ordered_json::object();
    evidence["source"] = "comfyui_system_stats_loopback";
    evidence["runtime_observed"] = detected;
    // These values, and the constants after them, are fixed statements about what the probe does,
    // not measurements; extending the probe means revisiting them.
    for (const char* key :
         {"installation_attested", "image_performance_measured", "image_generated", "workflow_read",
          "prompt_queue_read", "history_read", "model_list_read", "user_data_read",
          "personal_files_read", "raw_response_persisted"})
        evidence[key] = false;
    evidence["argv_discarded"] = true;
    evidence["credentials_sent"] = false;
    evidence["request_body_sent"] = false;
    evidence["network_scope"] = "127.0.0.1_only";
    out["evidence"] = std::move(evidence);
    out["limits"] = {
        "La sonde observe un runtime qui répond maintenant ; elle n'atteste pas son installation.",
        "Aucun workflow, prompt, historique, modèle, custom node, image ou fichier utilisateur "
        "n'est lu.",
        "Aucune image n'est générée et aucune vitesse ou qualité n'est mesurée.",
        "Le port est choisi par l'utilisateur, mais l'hôte reste imposé à 127.0.0.1.",
    };
    return out;
}

std::string serialize_comfyui_runtime_probe(const ComfyuiRuntimeProbe& probe) {
    return declared_json_text(comfyui_runtime_probe_to_ordered(probe));
}

} // namespace kelvanor
