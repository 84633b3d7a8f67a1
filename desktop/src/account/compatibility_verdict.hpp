#pragma once
// The maker's compatibility verdict as the machine documents read it: read
// once, and the note, the report sections and the vault files then work on
// these values alone. The service has named the same list several ways over
// time, so each name is kept apart and each document keeps its own order of
// preference. A text of another type reads as absent; a list remembers
// whether its member was there at all, since some documents stop at the
// first name present even when it holds no array.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// One model of a list; every member is optional.
struct VerdictModel {
    std::optional<std::string> name;
    std::optional<std::string> model_name;
    std::optional<std::string> model;
    std::optional<std::string> params;
    std::optional<std::string> label;
    std::optional<std::string> status;
    std::optional<std::string> reason;
    std::optional<std::string> tier;
    std::optional<std::string> ollama;
    std::optional<std::int64_t> vram_q4;
};

// One upgrade: a plain text, or the members of an object.
struct VerdictUpgrade {
    std::optional<std::string> text; // when the item is a string
    std::optional<std::string> title;
    std::optional<std::string> label;
    std::optional<std::string> name;
    std::optional<std::string> reason;
    std::optional<std::string> price_range_eur;
    std::optional<std::string> guide_url;
    std::optional<std::string> avoid;
    std::optional<json> effects; // when an object, as written
};

struct VerdictGuide {
    std::optional<std::string> title;
    std::optional<std::string> text;
    std::optional<std::string> url;
};

template <class Item> struct VerdictList {
    bool present = false;                   // the member exists, of any type
    std::optional<std::vector<Item>> items; // when it is an array
};

struct CompatibilityVerdict {
    // Integers that fit a signed 64-bit value.
    std::optional<std::int64_t> score;
    std::optional<std::int64_t> score_score; // score.score
    std::optional<std::int64_t> compatibility_score;
    std::optional<std::string> summary;
    std::optional<std::string> verdict;
    std::optional<std::string> score_summary; // score.summary
    std::optional<std::string> score_label;   // score.label
    std::optional<std::string> catalog_version;
    std::optional<std::string> upgrade_catalog_version;
    VerdictList<VerdictModel> compatible;
    VerdictList<VerdictModel> model_recommendations;
    VerdictList<VerdictModel> models;
    VerdictList<VerdictModel> compatible_models;
    VerdictList<VerdictModel> validated_models;
    VerdictList<VerdictModel> blocked_next;
    VerdictList<VerdictModel> blocked;
    VerdictList<VerdictModel> fresh; // "new"
    VerdictList<VerdictModel> new_models;
    VerdictList<VerdictUpgrade> upgrades;
    VerdictList<VerdictUpgrade> recommended_upgrades;
    VerdictList<VerdictUpgrade> shopping_list;
    VerdictList<VerdictGuide> buying_guides;
};

// Any JSON value: a verdict that is null or no object reads as empty.
CompatibilityVerdict read_compatibility_verdict(const json& verdict);

// A compatibility document as the machine documents receive it: the
// service's reply holds the verdict in its `compatibility` member, while an
// older document is the verdict itself.
struct CompatibilityDocument {
    CompatibilityVerdict verdict;
    bool nested = false; // the verdict came from a `compatibility` member
};

// None for an absent or null document; any other value is read once here.
std::optional<CompatibilityDocument>
read_compatibility_document(const std::optional<json>& compatibility);
VerdictModel read_verdict_model(const json& entry);
VerdictUpgrade read_verdict_upgrade(const json& entry);

// `value` when it is an integer that fits a signed 64-bit value.
std::optional<std::int64_t> signed_integer(const json* value);

} // namespace kelvanor
