#pragma once
// The journey kept across a restart: "kept-journey.json" in the
// application-data folder holds, under a fixed set of names, the last
// document of each step the page asks to keep (the last scan, the image
// benchmark, the Planka board typed, the workstack's documents...). The page
// re-checks each document against its own rules when it takes it back; the
// backend only bounds each one, checks its shape, and never keeps a secret
// (the Planka record holds the address and the board id, never the token).
//
// A record that fails its check at load is not handed back but stays in the
// file as it was, until a new save of that name replaces it. A file that
// cannot be read at all is refused whole, by load and save alike, and left
// untouched: nothing of it is lost.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kKeptJourneySchema = "kelvanor.kept_journey.v1";
// The whole file, read and written.
inline constexpr std::size_t kKeptJourneyFileBytes = 8 * 1024 * 1024;

std::filesystem::path kept_journey_path(const std::filesystem::path& data_dir);

// The kept records: {schema, records: {name: {saved_at_ms, value}}, refused:
// {name: French reason}}. An absent file gives no record.
Result<json> load_kept_journey(const std::filesystem::path& data_dir);

// Keeps `value` under `name` (a null value forgets it) and answers {name,
// saved_at_ms} or {name, forgotten: true}. A name outside the table, a value
// of the wrong shape or past its bound is refused with a French text and the
// file is left as it was.
Result<json> keep_journey_record(const std::filesystem::path& data_dir, std::string_view name,
                                 const json& value, std::uint64_t now_ms);

// The check of one record's value, as load and save apply it: nothing when it
// may be kept, else the French reason.
Result<void> check_kept_record(std::string_view name, const json& value);

} // namespace kelvanor
