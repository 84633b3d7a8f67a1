#include "account/compatibility_verdict.hpp"

#include "core/json_pointer_lookup.hpp"

#include <limits>

namespace kelvanor {
namespace {

std::optional<std::string> text_of(const json& holder, std::string_view key) {
    return json_optional_text(find_json_member(holder, key));
}

VerdictGuide read_guide(const json& entry) {
    return {.title = text_of(entry, "title"),
            .text = text_of(entry, "text"),
            .url = text_of(entry, "url")};
}

template <class Item>
VerdictList<Item> read_list(const json& verdict, std::string_view key,
                            Item (*read_item)(const json&)) {
    VerdictList<Item> list;
    const json* value = find_json_member(verdict, key);
    list.present = value != nullptr;
    if (value && value->is_array()) {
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
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    return std::nullopt;
}

VerdictModel read_verdict_model(const json& entry) {
    return {.name = text_of(entry, "name"),
            .model_name = text_of(entry, "model_name"),
            .model = text_of(entry, "model"),
            .params = text_of(entry, "params"),
            .label = text_of(entry, "label"),
            .status = text_of(entry, "status"),
            .reason = text_of(entry, "reason"),
            .tier = text_of(entry, "tier"),
            .ollama = text_of(entry, "ollama"),
            .vram_q4 = signed_integer(find_json_member(entry, "vram_q4"))};
}

VerdictUpgrade read_verdict_upgrade(const json& entry) {
    VerdictUpgrade read{.text = json_optional_text(&entry),
                        .title = text_of(entry, "title"),
                        .label = text_of(entry, "label"),
                        .name = text_of(entry, "name"),
                        .reason = text_of(entry, "reason"),
                        .price_range_eur = text_of(entry, "price_range_eur"),
                        .guide_url = text_of(entry, "guide_url"),
                        .avoid = text_of(entry, "avoid"),
                        .effects = std::nullopt};
    if (const json* effects = find_json_member(entry, "effects"); effects && effects->is_object())
        read.effects = *effects;
    return read;
}

std::optional<CompatibilityDocument>
read_compatibility_document(const std::optional<json>& compatibility) {
    if (!compatibility || compatibility->is_null())
        return std::nullopt;
    const json* nested = find_json_member(*compatibility, "compatibility");
    return CompatibilityDocument{
        .verdict = read_compatibility_verdict(nested ? *nested : *compatibility),
        .nested = nested != nullptr,
    };
}

CompatibilityVerdict read_compatibility_verdict(const json& verdict) {
    const json* score = find_json_member(verdict, "score");
    const json no_score;
    const json& nested = score ? *score : no_score;
    const auto models = [&verdict](std::string_view key) {
        return read_list(verdict, key, &read_verdict_model);
    };
    const auto upgrades = [&verdict](std::string_view key) {
        return read_list(verdict, key, &read_verdict_upgrade);
    };
    return {
        .score = signed_integer(score),
        .score_score = signed_integer(find_json_member(nested, "score")),
        .compatibility_score = signed_integer(find_json_member(verdict, "compatibility_score")),
        .summary = text_of(verdict, "summary"),
        .verdict = text_of(verdict, "verdict"),
        .score_summary = text_of(nested, "summary"),
        .score_label = text_of(nested, "label"),
        .catalog_version = text_of(verdict, "catalog_version"),
        .upgrade_catalog_version = text_of(verdict, "upgrade_catalog_version"),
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
