/*
 * Gathers the GPU facts by running vendor tools and parsing their text into one GpuProbe record.
 * probe_gpu drives the work: a CSV answer from nvidia-smi leads to measured_nvidia_probe, and
 * otherwise the best display-controller line is used. The parse functions take text only and run
 * no commands, so they can be tested without a GPU. A value that can't be read becomes an absent
 * optional, which gpu_probe_to_value later writes as null.
 */
#include "machine/gpu_probe.hpp"

#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "machine/gpu_classification.hpp"
#include "platform/linux/pci_video.hpp"

#include <vector>

namespace kelvanor {
namespace {

template <class T> json optional_json(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Returns at least one piece, even for empty text, and keeps empty pieces so that column numbers
// stay right: "a||b" gives "a", "" and "b". The pieces are views into the caller's text, which
// must outlive them.
std::vector<std::string_view> split_on(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// "+"-prefixed byte-order marks and white space around a controller field.
std::string_view strip_boms(std::string_view text) {
    // White space is trimmed before and after the marks are removed, since it may stand on either
    // side of them.
    text = trim_white_space(text);
    while (starts_with(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return trim_white_space(text);
}

} // namespace

GpuProbe empty_gpu_probe() {
    GpuProbe probe;
    probe.category = "unknown";
    return probe;
}

// Absent values are written as null rather than left out, so a reader finds the same keys whatever
// was detected.
json gpu_probe_to_value(const GpuProbe& p) {
    json out = json::object();
    out["name"] = optional_json(p.name);
    out["vendor"] = optional_json(p.vendor);
    out["category"] = optional_json(p.category);
    out["vram_gb"] = optional_json(p.vram_gb);
    out["vram_confidence"] = p.vram_confidence;
    out["source"] = p.source;
    out["driver_version"] = optional_json(p.driver_version);
    out["driver_date"] = optional_json(p.driver_date);
    out["driver_provider"] = optional_json(p.driver_provider);
    out["pnp_device_id"] = optional_json(p.pnp_device_id);
    out["cuda_version"] = optional_json(p.cuda_version);
    out["rocm_version"] = optional_json(p.rocm_version);
    out["vulkan_version"] = optional_json(p.vulkan_version);
    out["kernel_driver"] = optional_json(p.kernel_driver);
    out["memory_used_mb"] = optional_json(p.memory_used_mb);
    out["performance_state"] = optional_json(p.performance_state);
    out["rebar_status"] = optional_json(p.rebar_status);
    out["temperature_c"] = optional_json(p.temperature_c);
    out["utilization_percent"] = optional_json(p.utilization_percent);
    out["power_draw_w"] = optional_json(p.power_draw_w);
    out["power_limit_w"] = optional_json(p.power_limit_w);
    out["pcie_link_width_current"] = optional_json(p.pcie_link_width_current);
    out["pcie_link_width_max"] = optional_json(p.pcie_link_width_max);
    out["pcie_link_gen_current"] = optional_json(p.pcie_link_gen_current);
    out["pcie_link_gen_max"] = optional_json(p.pcie_link_gen_max);
    return out;
}

// Accepts the label with or without a colon directly after it. For "Vulkan Instance Version ::
// 1.2.0" the second branch applies, both colons are dropped and "1.2.0" remains. A placeholder
// value doesn't end the search, so a later line can still supply the version.
std::optional<std::string> parse_vulkan_instance_version(std::string_view text) {
    for (auto raw : split_text_lines(text)) {
        std::string_view line = trim_white_space(raw);
        std::string_view rest;
        if (starts_with(line, "Vulkan Instance Version:"))
            rest = line.substr(24);
        else if (starts_with(line, "Vulkan Instance Version"))
            rest = line.substr(23);
        else
            continue;
        rest = trim_white_space(rest);
        while (starts_with(rest, ":"))
            rest.remove_prefix(1);
        if (auto value = clean_hardware_text(rest))
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> parse_cuda_version(std::string_view text) {
    constexpr std::string_view kMarker = "CUDA Version:";
    for (auto line : split_text_lines(text)) {
        auto at = line.find(kMarker);
        if (at == std::string_view::npos)
            continue;
        // Only the first word after the marker is taken, because the nvidia-smi table puts a
        // closing border on the same line: "12.4     |" gives "12.4".
        auto tokens = split_white_space(line.substr(at + kMarker.size()));
        if (tokens.empty())
            continue;
        if (auto value = clean_hardware_text(tokens.front()))
            return value;
    }
    return std::nullopt;
}

// Looks at the value on the heading line first and then at the lines below it. The first heading
// found decides the result: if it gives no clear answer the status is "reported_unconfirmed", and
// later headings aren't tried. Nothing is returned only when there is no heading at all.
std::optional<std::string> parse_rebar_status(std::string_view text) {
    const auto lines = split_text_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string heading = unicode_lower(trim_white_space(lines[i]));
        if (!contains(heading, "resizable bar") && !contains(heading, "resizeable bar"))
            continue;
        if (auto colon = lines[i].find(':'); colon != std::string_view::npos) {
            const std::string value = unicode_lower(trim_white_space(lines[i].substr(colon + 1)));
            if (contains(value, "enabled") || value == "yes")
                return "enabled";
            if (contains(value, "disabled") || value == "no")
                return "disabled";
        }
        // Searches at most six lines below the heading, to limit how far it strays into unrelated
        // settings. The nearest answer wins, so "Current : No" followed by "Max : Yes" gives
        // "disabled".
        for (std::size_t j = i + 1; j < lines.size() && j <= i + 6; ++j) {
            const std::string next = unicode_lower(trim_white_space(lines[j]));
            if (contains(next, "enabled") || ends_with(next, ": yes"))
                return "enabled";
            if (contains(next, "disabled") || ends_with(next, ": no"))
                return "disabled";
        }
        return "reported_unconfirmed";
    }
    return std::nullopt;
}

// A version is a word that starts with a digit and contains a dot, on a line that mentions rocm or
// driver. In "ROCm stack 6.2.0 (x)" that is "6.2.0", while "other 1.2" is passed over for lack of
// a keyword.
std::optional<std::string> parse_rocm_version(std::string_view text) {
    for (auto line : split_text_lines(text)) {
        const std::string lowered = unicode_lower(line);
        if (!contains(lowered, "rocm") && !contains(lowered, "driver"))
            continue;
        for (auto token : split_white_space(line)) {
            if (token.front() < '0' || token.front() > '9' || !contains(token, "."))
                continue;
            if (auto value = clean_hardware_text(token))
                return value;
            // Only the first version-like word of a line is considered. If it cleans to nothing,
            // the search goes on with the next line.
            break;
        }
    }
    return std::nullopt;
}

// Columns are read by number, in the order that kNvidiaQueryArgument asks for them, so the query
// and the indexes below must change together. With several GPUs, only the first row is used.
GpuProbe measured_nvidia_probe(std::string_view csv, std::optional<std::string> cuda_version,
                               std::optional<std::string> rebar_status) {
    std::string_view chosen;
    for (auto line : split_text_lines(csv)) {
        if (!trim_white_space(line).empty()) {
            chosen = line;
            break;
        }
    }
    const auto pieces = split_on(chosen, ',');
    // A column beyond the end of the row is absent, so a short row leaves the later fields empty
    // instead of reading out of range.
    auto field = [&](std::size_t n) -> std::optional<std::string_view> {
        if (n >= pieces.size())
            return std::nullopt;
        return trim_white_space(pieces[n]);
    };
    GpuProbe p;
    if (auto name = field(0))
        p.name = std::string(*name);
    // The total is in MiB, so 12288 becomes 12. Text that isn't a plain number, such as "[N/A]",
    // leaves the size absent.
    if (auto total = field(1))
        if (auto mib = parse_plain_u32(*total))
            p.vram_gb = mib_to_gib(*mib);
    auto text = [&](std::size_t n) {
        return field(n) ? clean_hardware_text(*field(n)) : std::nullopt;
    };
    auto u32 = [&](std::size_t n) {
        return field(n) ? hardware_text_to_u32(*field(n)) : std::nullopt;
    };
    auto f64 = [&](std::size_t n) {
        return field(n) ? hardware_text_to_f64(*field(n)) : std::nullopt;
    };
    p.memory_used_mb = u32(2);
    p.driver_version = text(3);
    p.performance_state = text(4);
    p.temperature_c = f64(5);
    p.utilization_percent = f64(6);
    p.power_draw_w = f64(7);
    p.power_limit_w = f64(8);
    p.pcie_link_width_current = u32(9);
    p.pcie_link_width_max = u32(10);
    p.pcie_link_gen_current = u32(11);
    p.pcie_link_gen_max = u32(12);
    p.vendor = "NVIDIA";
    p.driver_provider = "NVIDIA";
    p.category = std::string(gpu_ai_tier(p.name.value_or("")));
    p.vram_confidence = "measured_nvidia_smi";
    p.source = "nvidia-smi";
    p.cuda_version = std::move(cuda_version);
    p.rebar_status = std::move(rebar_status);
    return p;
}

// Rates each named adapter by its name plus its memory in GiB and keeps the best one. Vendor,
// category and source are filled in after the loop, since only the winner needs them.
std::optional<GpuProbe> primary_gpu_from_controller_lines(std::string_view lines) {
    std::optional<GpuProbe> best;
    unsigned best_score = 0;
    for (auto raw : split_text_lines(lines)) {
        std::string_view line = strip_boms(raw);
        if (line.empty())
            continue;
        const auto pieces = split_on(line, '|');
        auto piece = [&](std::size_t n) -> std::string_view {
            return n < pieces.size() ? pieces[n] : std::string_view();
        };
        auto cleaned = [&](std::size_t n) {
            return n < pieces.size() ? clean_hardware_text(pieces[n]) : std::nullopt;
        };
        const std::string_view name = strip_boms(piece(0));
        if (name.empty() || is_ignored_display_adapter(name))
            continue;
        const AdapterMemory memory = vram_from_adapter_ram(piece(1));
        unsigned score = gpu_adapter_score(name);
        // The memory bonus is capped at 32 points, so a huge reported size can't outweigh the name
        // score without limit: 24 GiB adds 24 and 48 GiB adds 32. An unknown size adds nothing.
        if (memory.vram_gb)
            score += std::min<std::uint32_t>(*memory.vram_gb, 32);
        // Equal scores go to the later line.
        if (best && score < best_score)
            continue;
        GpuProbe p;
        p.name = std::string(name);
        p.vram_gb = memory.vram_gb;
        p.vram_confidence = std::string(memory.confidence);
        p.driver_version = cleaned(2);
        p.driver_date = cleaned(3);
        p.pnp_device_id = cleaned(4);
        p.driver_provider = cleaned(5);
        // The record and its score must be updated together, or the next line would be compared
        // with the wrong adapter.
        best = std::move(p);
        best_score = score;
    }
    if (!best)
        return std::nullopt;
    best->vendor = std::string(gpu_vendor_from_name(*best->name));
    best->category = std::string(gpu_ai_tier(*best->name));
    best->source = "powershell-win32-videocontroller";
    return best;
}

// The ROCm tools run only when the chosen adapter is AMD. They are tried in turn until one returns
// text, and that text is final: if no version can be parsed from it, the remaining tools aren't
// asked.
std::optional<GpuProbe> probe_primary_gpu(const ProbeEnv& env) {
    auto lines = video_controller_lines(env);
    if (!lines)
        return std::nullopt;
    auto probe = primary_gpu_from_controller_lines(*lines);
    if (probe && probe->vendor == "AMD") {
        auto text = run_probe_command(env, "rocminfo", {});
        if (!text)
            text = run_probe_command(env, "rocm-smi", {"--showdriverversion"});
        if (!text)
            text = run_probe_command(env, "amd-smi", {"version"});
        if (text)
            probe->rocm_version = parse_rocm_version(*text);
    }
    return probe;
}

// The Vulkan text is fetched once, before the branches, and its version is moved into whichever
// record is returned. When no adapter is found the empty record goes out without it.
GpuProbe probe_gpu(const ProbeEnv& env) {
    auto vulkan_text = run_probe_command(env, "vulkaninfo", {"--summary"});
    auto vulkan = vulkan_text ? parse_vulkan_instance_version(*vulkan_text) : std::nullopt;

    auto csv = run_probe_command(
        env, "nvidia-smi", {std::string(kNvidiaQueryArgument), "--format=csv,noheader,nounits"});
    // The CSV query has no CUDA or resizable-BAR column, so nvidia-smi runs twice more for them.
    // If either run fails, just that one fact is absent.
    if (csv) {
        auto plain = run_probe_command(env, "nvidia-smi", {});
        auto query = run_probe_command(env, "nvidia-smi", {"-q"});
        GpuProbe measured =
            measured_nvidia_probe(*csv, plain ? parse_cuda_version(*plain) : std::nullopt,
                                  query ? parse_rebar_status(*query) : std::nullopt);
        // The controller supplies the date, provider and device id that the CSV lacks. They are
        // taken only if the chosen controller is NVIDIA too, so a machine whose best controller is
        // from another vendor doesn't mix two adapters in one record.
        if (auto controller = probe_primary_gpu(env);
            controller && controller->vendor == "NVIDIA") {
            measured.driver_date = controller->driver_date;
            measured.driver_provider = controller->driver_provider;
            measured.pnp_device_id = controller->pnp_device_id;
        }
        measured.vulkan_version = std::move(vulkan);
        return measured;
    }
    if (auto controller = probe_primary_gpu(env)) {
        controller->vulkan_version = std::move(vulkan);
        return *controller;
    }
    return empty_gpu_probe();
}

} // namespace kelvanor
