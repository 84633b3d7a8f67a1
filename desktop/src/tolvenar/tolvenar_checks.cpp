/*
 * Decides whether identifiers, member sets and seeds have the exact form Tolvenar documents
 * require. The identifier checks share one prefix-and-length routine, and those that return text
 * pass their verdict through one helper that copies the value. Absent identifiers count as
 * invalid, so callers can pass an optional straight in.
 */
#include "tolvenar/tolvenar_checks.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace kelvanor {

namespace {

constexpr std::array<std::string_view, 4> kStackKeys = {"codex-solo", "claude-solo", "ollama-local",
                                                        "hermes-codex-claude"};

// Explicit ranges instead of isalnum, whose answer depends on the locale and which is undefined
// for negative char values.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool prefixed_id_within(std::optional<std::string_view> value, std::string_view prefix,
                        std::size_t max_bytes) {
    if (!value || value->size() < prefix.size())
        return false;
    if (!value->starts_with(prefix) || value->size() > max_bytes)
        return false;
    // The scan includes the prefix, so a prefix must itself consist of the allowed characters.
    return std::all_of(value->begin(), value->end(),
                       [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

// `ok` may be true only when a value is present, because it is dereferenced without another check;
// the callers' tests all refuse an absent one.
std::optional<std::string> accepted(std::optional<std::string_view> value, bool ok) {
    if (!ok)
        return std::nullopt;
    return std::string(*value);
}

} // namespace

Result<void> require_exact_object_fields(const nlohmann::json& value,
                                         const std::vector<std::string_view>& keys,
                                         std::string_view label) {
    if (!value.is_object())
        return fail("Objet " + std::string(label) + " absent.");
    const std::set<std::string_view> expected(keys.begin(), keys.end());
    // Equal sizes plus every name expected means the sets match, as object names are unique. With
    // {a, b} expected, {a, c} has the right size but fails on c.
    bool same = value.size() == expected.size();
    for (auto it = value.begin(); same && it != value.end(); ++it)
        same = expected.contains(it.key());
    if (!same)
        return fail("Champs " + std::string(label) + " inattendus.");
    return {};
}

bool is_prefixed_slug_id(std::optional<std::string_view> value, std::string_view prefix) {
    return prefixed_id_within(value, prefix, 80);
}

bool is_tolvenar_experiment_id(std::optional<std::string_view> value) {
    return prefixed_id_within(value, "tv-", 80);
}

std::optional<std::string> is_sandbox_run_id(std::optional<std::string_view> value) {
    return accepted(value, prefixed_id_within(value, "tvs-", 80));
}

// Batch and run ids cannot be confused: "tvsb-1" does not start with "tvs-", since its fourth
// character is "b".
std::optional<std::string> is_sandbox_batch_id(std::optional<std::string_view> value) {
    return accepted(value, prefixed_id_within(value, "tvsb-", 80));
}

bool is_hidden_suite_id(std::optional<std::string_view> value) {
    // Suite ids stop at 64 bytes, not at the 80 used for the other identifiers here.
    return prefixed_id_within(value, "hs-", 64);
}

std::optional<std::string> tolvenar_stack_key(std::optional<std::string_view> value) {
    return accepted(value, is_tolvenar_stack_key(value));
}

bool is_tolvenar_stack_key(std::optional<std::string_view> value) {
    return value && std::find(kStackKeys.begin(), kStackKeys.end(), *value) != kStackKeys.end();
}

std::optional<std::string> valid_candidate_id(std::optional<std::string_view> value) {
    // The empty test has to come before front() below, which is undefined on an empty view.
    if (!value || value->empty() || value->size() > 180)
        return std::nullopt;
    if (value->front() == '/' || value->find("..") != std::string_view::npos ||
        value->find("//") != std::string_view::npos)
        return std::nullopt;
    const bool allowed = std::all_of(value->begin(), value->end(), [](char c) {
        return is_ascii_alnum(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
    });
    return accepted(value, allowed);
}

Result<std::uint64_t> next_public_seed(const nlohmann::json& element) {
    // A value built in code holds a small count as a signed integer; a
    // parsed one as unsigned. Either kind, never a float, counts.
    if (element.is_number_unsigned())
        return element.get<std::uint64_t>();
    // is_number_integer is also true for unsigned values, so those must be handled first:
    // 18446744073709551615 read as signed would turn negative and be refused. A float such as 5.0
    // matches neither test.
    if (element.is_number_integer() && element.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(element.get<std::int64_t>());
    return fail("Seed public Tolvenar invalide.");
}

Result<std::vector<std::uint64_t>> read_public_seeds(const nlohmann::json& array) {
    if (!array.is_array())
        return fail("Seed public Tolvenar invalide.");
    // An empty array is accepted and gives an empty list.
    std::vector<std::uint64_t> seeds;
    seeds.reserve(array.size());
    for (const auto& element : array)
        seeds.push_back(TRY(next_public_seed(element)));
    return seeds;
}

std::optional<std::string_view> tolvenar_text_member(const nlohmann::json& object,
                                                     std::string_view key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    // The view points into the object's own string, so it is valid only while that object lives
    // and the member is unchanged; do not pass a temporary and keep the result.
    return std::string_view(it->get_ref<const std::string&>());
}

} // namespace kelvanor
