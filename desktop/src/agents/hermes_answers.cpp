/*
 * Turns the output of Hermes Agent commands, and values read from its configuration, into short
 * codes, counts and cleaned strings. The functions share no state, and a launch failure, a timeout
 * or an unreadable answer becomes an empty value, zero counts or a plain status word, depending on
 * the question. Provider facts pass through several steps: the provider name and base URL give a
 * class, and that class then decides whether a login matters and feeds the reasoning verdict.
 * Output whose wording matters is searched for fixed markers, while the kanban and audit answers
 * are parsed as strict JSON.
 */
#include "agents/hermes_answers.hpp"

#include "core/json_reader.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"

#include <limits>

namespace kelvanor {
namespace {

constexpr std::string_view kVersionPrefix = "Hermes Agent v";
constexpr std::string_view kNamePrefix = "Hermes Agent ";

// Explicit ranges keep the answer independent of the locale and valid for negative char values,
// which std::isalnum does not accept.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// Standard output, a line feed and standard error, lowered: where a login or
// service state may be written.
std::string both_streams_lowered(const HermesCommandOutput& output) {
    // The line feed keeps the end of one stream from joining the start of the other into a marker
    // that neither stream holds, such as "logged " followed by "in".
    return ascii_lower(output.stdout_text + "\n" + output.stderr_text);
}

// The limit is compared by subtraction because a + b could already have wrapped. With a at the
// maximum minus 1, adding 1 is exact and adding 2 stays at the maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Counts lines, not occurrences: a line holding the needle twice still adds one.
std::uint64_t count_lines_with(std::string_view text, std::string_view needle) {
    std::uint64_t count = 0;
    for (const auto line : split_text_lines(text)) {
        count += contains(line, needle) ? 1 : 0;
    }
    return count;
}

// A missing key, a negative number, a fraction or a string all read as 0, so a caller cannot tell
// them from a real zero.
std::uint64_t count_or_zero(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

} // namespace

std::string clean_hermes_value(std::string_view text, std::size_t max_chars) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The unsigned conversion matters: where char is signed, every byte of a non-ASCII
        // character would be negative and fall under the 0x20 test.
        const auto byte = static_cast<unsigned char>(text[i]);
        // Tabs and line feeds go too. Only the control byte of a terminal sequence is dropped, so
        // ESC followed by "[31mok" leaves "[31mok".
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // Skips the second byte of the pair; left in place, it would be a stray continuation
            // byte in the kept text.
            ++i;
            continue;
        }
        kept.push_back(text[i]);
    }
    // The cut comes after the filtering, so dropped characters do not use up the allowance.
    return std::string(first_scalars(kept, max_chars));
}

std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool is_usable(const HermesRun& run) {
    // The launch test comes first because a failed launch holds no output to look into.
    return run && run->success && !run->timed_out;
}

std::optional<std::string> version_from_output(std::string_view stdout_text) {
    for (const auto raw : split_text_lines(stdout_text)) {
        std::string_view line = trim_white_space(raw);
        if (!line.starts_with(kVersionPrefix)) {
            continue;
        }
        // Only the shorter prefix is removed, so the "v" that selected the line stays: "Hermes
        // Agent v1.2.3" gives "v1.2.3".
        while (line.starts_with(kNamePrefix)) {
            line.remove_prefix(kNamePrefix.size());
        }
        std::string version = clean_hermes_value(trim_white_space(line), 80);
        if (version.empty()) {
            return std::nullopt;
        }
        return version;
    }
    return std::nullopt;
}

std::optional<std::string> first_config_value(std::string_view stdout_text, std::size_t max_chars) {
    for (const auto raw : split_text_lines(stdout_text)) {
        const std::string_view line = trim_white_space(raw);
        if (line.empty()) {
            continue;
        }
        std::string value = clean_hermes_value(line, max_chars);
        // The first non-blank line decides alone: if cleaning empties it, later lines are not
        // tried.
        if (value.empty()) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

bool is_plain_config_name(std::string_view value) {
    // Bytes and characters are the same count for an accepted value, since the loop below lets
    // only ASCII through.
    if (value.empty() || value.size() > 96) {
        return false;
    }
    for (const char c : value) {
        if (!is_ascii_alnum(c) && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

bool is_kept_provider(std::string_view value) {
    // The name test must stay first: it refuses an empty value, on which front() would be
    // undefined.
    return is_plain_config_name(value) && value.front() != '-';
}

std::optional<std::string> kept_model(std::string_view value) {
    const std::string_view model = trim_white_space(value);
    // A colon in second position reads as a drive letter, so "C:model" is refused while "qwen:7b"
    // passes. A slash is refused only at the start, which keeps names of the form "owner/model".
    if (model.empty() || model.starts_with("/") || model.starts_with("~/") ||
        model.starts_with("file:") || contains(model, "\\") ||
        (model.size() >= 2 && model[1] == ':')) {
        return std::nullopt;
    }
    for (const char c : model) {
        // Blanks inside the name and non-ASCII bytes are refused here as well; the value is
        // dropped whole, not repaired.
        if (!is_ascii_alnum(c) && std::string_view("+-./:@_").find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    return std::string(model);
}

// Answers "local_loopback" only for a host recognised exactly; a missing, unparsed or unfamiliar
// URL falls to "custom_endpoint". After the scheme, "localhost:1234/v1" is cut to
// "localhost:1234", then to "localhost", and counts as loopback.
std::string endpoint_class(const std::optional<std::string>& base_url) {
    if (!base_url) {
        return "custom_endpoint";
    }
    const std::string url = ascii_lower(trim_white_space(*base_url));
    std::string_view rest = url;
    if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
    } else {
        return "custom_endpoint";
    }
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.empty() || contains(authority, "@")) {
        return "custom_endpoint";
    }
    // A bracketed IPv6 address holds colons of its own, so the cut at the first colon used below
    // would break it.
    if (authority.starts_with("[")) {
        if (authority == "[::1]") {
            return "local_loopback";
        }
        std::string_view port = authority;
        // "[::1]:" is six bytes long, so a size of exactly 6 means the port is missing.
        if (!port.starts_with("[::1]:") || port.size() == 6) {
            return "custom_endpoint";
        }
        port.remove_prefix(6);
        for (const char c : port) {
            if (c < '0' || c > '9') {
                return "custom_endpoint";
            }
        }
        return "local_loopback";
    }
    const std::string_view host = authority.substr(0, authority.find(':'));
    return host == "127.0.0.1" || host == "localhost" ? "local_loopback" : "custom_endpoint";
}

std::string provider_class(const std::optional<std::string>& provider,
                           const std::optional<std::string>& base_url) {
    // A missing provider and a blank one both become the empty string, hence "unknown".
    const std::string p = provider ? ascii_lower(trim_white_space(*provider)) : std::string();
    if (p.empty()) {
        return "unknown";
    }
    if (p == "lmstudio" || p == "custom") {
        return endpoint_class(base_url);
    }
    // Every name tested below needs at least six bytes, so shorter ones are settled here; a
    // shorter name added further down would have no effect.
    if (p.size() < 6) {
        return p == "nous" ? "managed_subscription" : "api_or_managed";
    }
    if (p.ends_with("-oauth") || p == "copilot-acp" || p == "github-copilot" ||
        p == "openai-codex") {
        return "subscription_oauth";
    }
    return p == "nous-portal" ? "managed_subscription" : "api_or_managed";
}

bool class_needs_login(std::string_view provider_class) {
    // Matches by substring, so a new class whose name contains "oauth" would need a login too.
    return contains(provider_class, "oauth") || provider_class == "managed_subscription";
}

std::string authentication_state(const HermesRun& auth_status) {
    if (!auth_status) {
        return "unknown";
    }
    const std::string text = both_streams_lowered(*auth_status);
    // "not logged in" holds "logged in": only a successful exit may claim a
    // session, and the negative wordings count whatever the exit status.
    if (auth_status->success && contains(text, "logged in")) {
        return "logged_in";
    }
    if (contains(text, "not logged in") || contains(text, "logged out")) {
        return "not_logged_in";
    }
    return "unknown";
}

std::string reasoning_compatibility(std::string_view provider_class,
                                    const std::optional<std::string>& provider,
                                    const std::optional<std::string>& model,
                                    const std::optional<std::string>& effort) {
    const std::string m = model ? ascii_lower(*model) : std::string();
    // An absent effort counts as "none", which makes it disabled, as do "off" and an empty string.
    const std::string e = effort ? ascii_lower(*effort) : std::string("none");
    const bool disabled = e.empty() || e == "off" || e == "none";
    // Tested first, so this known conflict wins over the provider's own handling. A loopback
    // "Hermes3:8b" with effort "high" is incompatible; with effort "none" it ends as
    // "disabled_compatible".
    if (provider_class == "local_loopback" && !disabled && contains(m, "hermes3")) {
        return "incompatible_known";
    }
    if (provider && provider->starts_with("xai")) {
        return "provider_managed";
    }
    return disabled ? "disabled_compatible" : "not_live_tested";
}

std::string acp_state(const HermesRun& acp_check) {
    if (is_usable(acp_check) && contains(acp_check->stdout_text, "Hermes ACP check OK")) {
        return "ready";
    }
    // A launch failure is "unavailable", and so is a command that ended by itself without the
    // marker or with a failing status.
    return acp_check && acp_check->timed_out ? "timeout" : "unavailable";
}

std::string gateway_state(const HermesRun& gateway_status) {
    if (!gateway_status) {
        return "unavailable";
    }
    // Decided before the text is read, since a command killed at its limit may have written only
    // part of its answer.
    if (gateway_status->timed_out) {
        return "timeout";
    }
    const std::string text = both_streams_lowered(*gateway_status);
    if (gateway_status->success &&
        (contains(text, "service is running") || contains(text, "active: active (running)"))) {
        return "running";
    }
    // Exit status is ignored here, so a status command that fails while reporting a stopped
    // service is still understood.
    if (contains(text, "not running") || contains(text, "inactive")) {
        return "stopped";
    }
    return "unknown";
}

ToolsetCounts toolset_counts(const HermesRun& tools_list) {
    // Zero counts therefore also stand for a list that could not be read.
    if (!is_usable(tools_list)) {
        return {};
    }
    // Two blanks after the word: the list's column layout, not a mention of
    // the word in a description.
    return {count_lines_with(tools_list->stdout_text, " enabled  "),
            count_lines_with(tools_list->stdout_text, " disabled  ")};
}

ProfileFacts profile_facts(const HermesRun& profile_list) {
    ProfileFacts facts;
    if (!is_usable(profile_list)) {
        return facts;
    }
    for (const auto line : split_text_lines(profile_list->stdout_text)) {
        // The diamond marks a profile's line; headings and other lines without it are not counted.
        if (!contains(line, "\u25C6")) {
            continue;
        }
        ++facts.count;
        facts.pallivar = facts.pallivar || contains(ascii_lower(line), "pallivar");
    }
    return facts;
}

KanbanCounts kanban_counts(const HermesRun& kanban_stats) {
    KanbanCounts counts;
    if (!is_usable(kanban_stats)) {
        return counts;
    }
    const auto document = parse_json_strict(kanban_stats->stdout_text);
    if (!document || !document->is_object()) {
        return counts;
    }
    const auto by_status = document->find("by_status");
    if (by_status == document->end() || !by_status->is_object()) {
        return counts;
    }
    // The total covers every status, including those without a field of their own: ready 2,
    // running 1 and done 5 give a total of 8, with ready 2, running 1 and blocked 0. Values that
    // are not unsigned integers are skipped.
    for (const auto& [name, value] : by_status->items()) {
        if (value.is_number_unsigned()) {
            counts.total = saturating_add(counts.total, value.get<std::uint64_t>());
        }
    }
    counts.ready = count_or_zero(*by_status, "ready");
    counts.running = count_or_zero(*by_status, "running");
    counts.blocked = count_or_zero(*by_status, "blocked");
    return counts;
}

SecurityAudit security_audit_not_consented() {
    SecurityAudit audit;
    // network_check_requested stays false, which sets this result apart from an audit that was
    // requested and failed.
    audit.status = "not_run_network_consent_required";
    return audit;
}

SecurityAudit security_audit(const HermesRun& run) {
    SecurityAudit audit;
    audit.network_check_requested = true;
    // The timeout is excluded here because a killed command also has success false and would
    // otherwise be reported as "unavailable".
    if (!run || (!run->timed_out && !run->success)) {
        audit.status = "unavailable";
        return audit;
    }
    if (run->timed_out) {
        audit.status = "timeout";
        return audit;
    }
    const auto document = parse_json_strict(run->stdout_text);
    if (!document) {
        audit.status = "invalid_response";
        return audit;
    }
    // Points into the parsed document, so it is valid only while that document lives.
    const json* findings = nullptr;
    if (document->is_object()) {
        const auto it = document->find("findings");
        if (it != document->end() && it->is_array()) {
            findings = &*it;
        }
    }
    audit.status = findings && !findings->empty() ? "findings" : "clear";
    if (!findings) {
        return audit;
    }
    // Every array element counts, even one without a readable severity, so the total can exceed
    // the sum of the buckets: "HIGH", "low" and a bare number give 3 findings, high 1 and low 1.
    audit.findings = findings->size();
    for (const auto& finding : *findings) {
        if (!finding.is_object()) {
            continue;
        }
        const auto severity = finding.find("severity");
        if (severity == finding.end() || !severity->is_string()) {
            continue;
        }
        const std::string word = ascii_lower(severity->get_ref<const std::string&>());
        // The unknown bucket takes only the literal word "unknown"; any other unlisted word raises
        // no bucket.
        std::uint64_t* bucket = word == "critical"   ? &audit.critical
                                : word == "high"     ? &audit.high
                                : word == "moderate" ? &audit.moderate
                                : word == "low"      ? &audit.low
                                : word == "unknown"  ? &audit.unknown
                                                     : nullptr;
        if (bucket) {
            ++*bucket;
        }
    }
    return audit;
}

} // namespace kelvanor
