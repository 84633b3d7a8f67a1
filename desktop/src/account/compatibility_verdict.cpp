/*
 * Turns one loosely shaped JSON value into structs of optionals, so callers test for absence
 * instead of for JSON types. read_compatibility_document finds where the verdict sits and passes
 * it to read_compatibility_verdict, which runs its arrays through read_list with one reader per
 * item type. Nothing is kept between calls and no error is returned: a member of the wrong type
 * simply comes out empty.
 */
#include "account/compatibility_verdict.hpp"

#include "core/json_pointer_lookup.hpp"

#include <limits>

namespace kelvanor {
namespace {

VerdictGuide read_guide(const json& entry) {
    return {.title = json_optional_member_text(entry, "title"),
            .text = json_optional_member_text(entry, "text"),
            .url = json_optional_member_text(entry, "url")};
}

// The reader runs on every element whatever its type, so length and order match the array: a bare
// "Hermes 3" among the models becomes a VerdictModel with no field set, and is not dropped.
template <class Item>
VerdictList<Item> read_list(const json& verdict, std::string_view key,
                            Item (*read_item)(const json&)) {
    VerdictList<Item> list;
    const json* value = find_json_member(verdict, key);
    // Set before the type is looked at: "upgrades": null gives present with no items, a missing
    // key gives neither.
    list.present = value != nullptr;
    if (value && value->is_array()) {
        // Created before the loop so that an empty array yields an empty vector, which differs
        // from no array.
        list.items.emplace();
        for (const json& item : *value)
            list.items->push_back(read_item(item));
    }
    return list;
}

} // namespace

std::optional<std::int64_t> signed_integer(const json* value) {
    if (!value)
        return std::nullopt;
    // Unsigned comes first because is_number_integer() is also true for unsigned values; without
    // this branch 18446744073709551615 would be converted to -1.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    // Reached by text, null and floating-point numbers, so 54.0 is refused although its value is
    // whole.
    return std::nullopt;
}

VerdictModel read_verdict_model(const json& entry) {
    return {.name = json_optional_member_text(entry, "name"),
            .model_name = json_optional_member_text(entry, "model_name"),
            .model = json_optional_member_text(entry, "model"),
            .params = json_optional_member_text(entry, "params"),
            .label = json_optional_member_text(entry, "label"),
            .status = json_optional_member_text(entry, "status"),
            .reason = json_optional_member_text(entry, "reason"),
            .tier = json_optional_member_text(entry, "tier"),
            .ollama = json_optional_member_text(entry, "ollama"),
            .vram_q4 = signed_integer(find_json_member(entry, "vram_q4"))};
}

VerdictUpgrade read_verdict_upgrade(const json& entry) {
    VerdictUpgrade read{.text = json_optional_text(&entry),
                        .title = json_optional_member_text(entry, "title"),
                        .label = json_optional_member_text(entry, "label"),
                        .name = json_optional_member_text(entry, "name"),
                        .reason = json_optional_member_text(entry, "reason"),
                        .price_range_eur = json_optional_member_text(entry, "price_range_eur"),
                        .guide_url = json_optional_member_text(entry, "guide_url"),
                        .avoid = json_optional_member_text(entry, "avoid"),
                        .effects = std::nullopt};
    // An object is copied out, so the result does not point into the input; any other type leaves
    // the field empty.
    if (const json* effects = find_json_member(entry, "effects"); effects && effects->is_object())
        read.effects = *effects;
    return read;
}

std::optional<CompatibilityDocument>
read_compatibility_document(const std::optional<json>& compatibility) {
    if (!compatibility || compatibility->is_null())
        return std::nullopt;
    // Presence decides, not type: with "compatibility": "54" beside a valid outer score, the text
    // is read as the verdict and the outer score is ignored.
    const json* nested = find_json_member(*compatibility, "compatibility");
    return CompatibilityDocument{
        .verdict = read_compatibility_verdict(nested ? *nested : *compatibility),
        .nested = nested != nullptr,
    };
}

CompatibilityVerdict read_compatibility_verdict(const json& verdict) {
    const json* score = find_json_member(verdict, "score");
    // A named null for `nested` to refer to when there is no score; lookups in it find nothing, so
    // the score.* fields need no branch of their own.
    const json no_score;
    const json& nested = score ? *score : no_score;
    const auto models = [&verdict](std::string_view key) {
        return read_list(verdict, key, &read_verdict_model);
    };
    const auto upgrades = [&verdict](std::string_view key) {
        return read_list(verdict, key, &read_verdict_upgrade);
    };
    // Both score shapes are tried each time: 64 fills `score`, while {"score": 64, "label": "Bon"}
    // leaves it empty and fills `score_score` and `score_label`. Designated initialisers must keep
    // the order in which the struct declares its fields.
    return {
        .score = signed_integer(score),
        .score_score = signed_integer(find_json_member(nested, "score")),
        .compatibility_score = signed_integer(find_json_member(verdict, "compatibility_score")),
        .summary = json_optional_member_text(verdict, "summary"),
        .verdict = json_optional_member_text(verdict, "verdict"),
        .score_summary = json_optional_member_text(nested, "summary"),
        .score_label = json_optional_member_text(nested, "label"),
        .catalog_version = json_optional_member_text(verdict, "catalog_version"),
        .upgrade_catalog_version = json_optional_member_text(verdict, "upgrade_catalog_version"),
        .compatible = models("compatible"),
        .model_recommendations = models("model_recommendations"),
        .models = models("models"),
        .compatible_models = models("compatible_models"),
        .validated_models = models("validated_models"),
        .blocked_next = models("blocked_next"),
        .blocked = models("blocked"),
        .fresh = models("new"),
        .new_models = models("new_models"),
        .upgrades = upgrades("upgrades"),
        .recommended_upgrades = upgrades("recommended_upgrades"),
        .shopping_list = upgrades("shopping_list"),
        .buying_guides = read_list(verdict, "buying_guides", &read_guide),
    };
}

} // namespace kelvanor
