/*
 * Moves a fixed set of configuration files into a run's folder, and afterwards decides whether the
 * credentials that come out may replace the user's. The two halves share no state: the caller runs
 * copy_codex_config before the agent starts and keep_codex_credentials after it ends, passing the
 * folders each time. On the way back both files are read under the same cap, compared as bytes,
 * then parsed and handed to is_same_account_refresh. Only a yes from it leads to a write in the
 * user's folder; each other outcome leaves that folder alone.
 */
#include "workstack_arena/codex_sandbox_config.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/json_reader.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

std::size_t cap_of(std::string_view name) {
    return name == kCodexCredentialsFile ? kCodexCredentialsBytes : kCodexSettingsBytes;
}

bool absent(const std::error_code& code) {
    return code == std::errc::no_such_file_or_directory;
}

// A point in time of RFC 3339 ("2025-06-01T12:34:56.789Z", any fraction,
// "Z" or an offset), as whole seconds since the epoch and nanoseconds; none
// for any other text.
std::optional<std::pair<std::int64_t, std::int64_t>> instant(std::string_view text) {
    // Reads a field of fixed width. The parse must use up the whole width, so "1:" as a
    // two-character field gives none rather than 1.
    const auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        int value = 0;
        if (at + digits > text.size()) {
            return std::nullopt;
        }
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, value);
        if (ec != std::errc() || end != text.data() + at + digits) {
            return std::nullopt;
        }
        return value;
    };
    // Twenty characters is the shortest form, nineteen up to the seconds plus a "Z". Checking it
    // first keeps the fixed indexes below inside the text.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // A second of 60 passes, for leap seconds; it counts as the same instant as second 0 of the
    // next minute.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 60) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Catches days the month does not have, such as 30 February, which the field reads alone let
    // through.
    if (!date.ok()) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t nanos = 0;
    if (at < text.size() && text[at] == '.') {
        // The first digit is worth 100,000,000 ns, so ".789" adds up to 789,000,000. After nine
        // digits the scale is 0 and further digits are read but add nothing.
        std::int64_t scale = 100000000;
        const std::size_t start = ++at;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            nanos += (text[at] - '0') * scale;
            scale /= 10;
        }
        if (at == start) {
            return std::nullopt;
        }
    }
    std::int64_t offset = 0;
    // The zone must end the text exactly, so trailing characters are refused here or in the offset
    // branch.
    if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        offset = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') &&
               text[at + 3] == ':') {
        const auto oh = number(at + 1, 2), om = number(at + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offset = (text[at] == '+' ? 1 : -1) * (*oh * 3600 + *om * 60);
    } else {
        return std::nullopt;
    }
    // The offset is subtracted to reach UTC: 12:00:00+02:00 has an offset of 7200 and lands on
    // 10:00:00Z, so times written in different zones compare correctly.
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return std::pair{days * 86400 + *hour * 3600 + *minute * 60 + *second - offset, nanos};
}

// The members a refresh rewrites; every other member, the account's id
// among the tokens and the API key included, stays as it was.
constexpr std::array<std::string_view, 3> kRefreshedTokens = {"id_token", "access_token",
                                                              "refresh_token"};

// Equal sizes plus every key of `a` found in `b` means the same set of keys. Non-objects are
// refused, so callers may use at() on both sides after a yes.
bool same_members(const json& a, const json& b) {
    if (!a.is_object() || !b.is_object() || a.size() != b.size()) {
        return false;
    }
    return std::all_of(a.items().begin(), a.items().end(),
                       [&](const auto& item) { return b.contains(item.key()); });
}

bool same_value(const json& a, const json& b) {
    return json_same_kind_and_value(&a, &b);
}

} // namespace

bool is_same_account_refresh(const json& current, const json& refreshed) {
    if (!same_members(current, refreshed)) {
        return false;
    }
    for (const auto& [name, value] : current.items()) {
        const json& after = refreshed.at(name);
        if (name == "last_refresh") {
            const auto before_time =
                value.is_string() ? instant(value.get<std::string>()) : std::nullopt;
            const auto after_time =
                after.is_string() ? instant(after.get<std::string>()) : std::nullopt;
            // Pairs compare seconds first, then nanoseconds. An equal time is refused too, so an
            // older or replayed login does not pass.
            if (!before_time || !after_time || !(*after_time > *before_time)) {
                return false;
            }
        } else if (name == "tokens") {
            if (!same_members(value, after)) {
                return false;
            }
            // Only the current account id is checked here; the loop below then requires the
            // refreshed one to match it, since account_id is not among kRefreshedTokens.
            const json* account = value.contains("account_id") ? &value.at("account_id") : nullptr;
            if (account == nullptr || !account->is_string() ||
                account->get_ref<const std::string&>().empty()) {
                return false;
            }
            for (const auto& [token, text] : value.items()) {
                const bool rewritten = std::find(kRefreshedTokens.begin(), kRefreshedTokens.end(),
                                                 token) != kRefreshedTokens.end();
                // A rewritten token only has to be a string on both sides; it may even be
                // unchanged.
                if (rewritten ? !(text.is_string() && after.at(token).is_string())
                              : !same_value(text, after.at(token))) {
                    return false;
                }
            }
        } else if (!same_value(value, after)) {
            return false;
        }
    }
    // The loop checks these two members only if they are present, so a file lacking either must be
    // refused here. Looking in `current` is enough, as both sides have the same members.
    return current.contains("last_refresh") && current.contains("tokens");
}

Result<void> copy_codex_config(const fs::path& config, const fs::path& copy) {
    TRY_SAYING("Copie de la configuration de Codex CLI impossible: ", make_new_folder(copy));
    for (const std::string_view name : kCodexConfigFiles) {
        const auto text = read_regular_file(config / name, cap_of(name));
        // Only a missing file is skipped. Any other read error stops the copy, so the CLI does not
        // start on a partial configuration.
        if (!text && absent(text.error())) {
            continue;
        }
        const std::string context =
            "Le fichier " + std::string(name) + " de la configuration de Codex CLI est illisible: ";
        TRY_SAYING(context, text);
        TRY_SAYING(context, write_new_file(copy / name, *text, FileSecrecy::secret));
    }
    return {};
}

std::string_view credentials_return_word(CredentialsReturn what) {
    switch (what) {
    case CredentialsReturn::unchanged:
        return "unchanged";
    case CredentialsReturn::same_account_refresh_kept:
        return "same_account_refresh_kept";
    case CredentialsReturn::refused_user_file_kept:
        break;
    }
    return "refused_user_file_kept";
}

CredentialsReturn keep_codex_credentials(const fs::path& copy, const fs::path& config) {
    const auto current = read_regular_file(config / kCodexCredentialsFile, kCodexCredentialsBytes);
    const auto refreshed = read_regular_file(copy / kCodexCredentialsFile, kCodexCredentialsBytes);
    // Both must be absent to count as unchanged; a file missing on one side only falls through to
    // the refusal below.
    if (!current && !refreshed && absent(current.error()) && absent(refreshed.error())) {
        return CredentialsReturn::unchanged;
    }
    // Compared before parsing, so an untouched file counts as unchanged even if it is not valid
    // JSON.
    if (current && refreshed && *current == *refreshed) {
        return CredentialsReturn::unchanged;
    }
    // A link, a file past its cap or one that is no JSON object, on either
    // side, is no refresh; nor is a login where the user had none.
    if (!current || !refreshed) {
        return CredentialsReturn::refused_user_file_kept;
    }
    const auto before = parse_json_strict(*current);
    const auto after = parse_json_strict(*refreshed);
    // The write comes last in the chain, so it runs only once all the checks have passed. It
    // stores the very bytes that were checked, and a failed write is reported as a refusal.
    if (!before || !after || !is_same_account_refresh(*before, *after) ||
        !safe_write_file(config / kCodexCredentialsFile, *refreshed, FileSecrecy::secret)) {
        return CredentialsReturn::refused_user_file_kept;
    }
    return CredentialsReturn::same_account_refresh_kept;
}

} // namespace kelvanor
