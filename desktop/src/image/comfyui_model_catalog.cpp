/*
 * Turns a table of constants into the catalog of models and workflow packs, on each call and
 * without a cache. The one outside input is the hub origin, read from the settings whenever the
 * models are built, so a changed setting shows in the next call. Lookups search the same freshly
 * built lists that the serializer writes out. The serializer copies fields one by one, which is
 * what keeps `download_url` out of the document.
 */
#include "image/comfyui_model_catalog.hpp"

#include "core/declared_json.hpp"
#include "core/plain_text.hpp"
#include "platform/settings.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The views point at string literals, so the table can be `constexpr`. Rows are filled by position
// and many neighbours share a type, so two swapped strings would still compile.
struct ModelRow {
    std::string_view id, label, family, filename;
    std::uint64_t size_bytes;
    std::string_view sha256, license_id, publisher, repository, revision;
    std::uint8_t minimum_vram_gb, comfortable_vram_gb;
};

// Size, digest and revision describe one exact file and have to change together. The array order
// is the order of the published document.
constexpr ModelRow kModels[] = {
    {"sd15_starter", "Stable Diffusion 1.5 · démarrage", "stable_diffusion_1_5",
     "v1-5-pruned-emaonly.safetensors", 4265146304,
     "6ce0161689b3853acaa03779ec93eafe75a02f4ced659bee03f50797806fa2fa", "creativeml-openrail-m",
     "Comfy Org archive", "Comfy-Org/stable-diffusion-v1-5-archive",
     "ce8e3e3657a9b767b33fc0171ff91fb04aed1b2f", 4, 8},
    {"sdxl_base", "Stable Diffusion XL · base 1.0", "stable_diffusion_xl",
     "sd_xl_base_1.0.safetensors", 6938078334,
     "31e35c80fc4829d14f90153f4c74cd59c90b779f6afe05a74cd6120b893f7e5b", "openrail++",
     "Stability AI", "stabilityai/stable-diffusion-xl-base-1.0",
     "462165984030d82259a11f4367a4eed129e94a7b", 8, 12},
};

// Leaves out `/`, `@`, `?` and `#`, so a path, user name, query or fragment cannot follow the
// scheme. Brackets are out as well, which rules out IPv6 literals.
bool origin_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':';
}

// `ordered_json` keeps insertion order, so the order of these assignments is the field order of
// the document.
ordered_json model_json(const CatalogModel& m) {
    ordered_json out = ordered_json::object();
    out["id"] = m.id;
    out["label"] = m.label;
    out["family"] = m.family;
    out["category"] = m.category;
    out["filename"] = m.filename;
    out["size_bytes"] = m.size_bytes;
    out["sha256"] = m.sha256;
    out["license_id"] = m.license_id;
    out["publisher"] = m.publisher;
    out["repository"] = m.repository;
    out["revision"] = m.revision;
    out["source_page"] = m.source_page;
    out["minimum_vram_gb"] = m.minimum_vram_gb;
    out["comfortable_vram_gb"] = m.comfortable_vram_gb;
    // A constant, not a column of the row: the VRAM figures are guidance for any model.
    out["vram_guidance_is_estimate"] = true;
    return out;
}

ordered_json pack_json(const WorkflowPack& p) {
    ordered_json out = ordered_json::object();
    out["id"] = p.id;
    out["label"] = p.label;
    out["summary"] = p.summary;
    out["required_model_id"] = p.required_model_id;
    out["width"] = p.width;
    out["height"] = p.height;
    out["steps"] = p.steps;
    out["cfg"] = p.cfg;
    out["seed"] = p.seed;
    out["core_nodes_only"] = true;
    out["cloud_required"] = false;
    return out;
}

} // namespace

std::string model_hub_origin() {
    const std::string value = read_setting(kModelHubSetting).value_or("");
    constexpr std::string_view scheme = "https://";
    if (value.starts_with(scheme) && value.size() > scheme.size() &&
        std::all_of(value.begin() + scheme.size(), value.end(), origin_char))
        return std::string(value);
    return std::string(kDefaultModelHubOrigin);
}

std::vector<CatalogModel> catalog_models() {
    // Read once before the loop, so all rows of one call share the same origin.
    const std::string origin = model_hub_origin();
    std::vector<CatalogModel> out;
    for (const ModelRow& row : kModels) {
        CatalogModel m;
        m.id = row.id;
        m.label = row.label;
        m.family = row.family;
        m.category = "checkpoints";
        m.filename = row.filename;
        m.size_bytes = row.size_bytes;
        m.sha256 = row.sha256;
        m.license_id = row.license_id;
        m.publisher = row.publisher;
        m.repository = row.repository;
        m.revision = row.revision;
        m.source_page = origin + "/" + m.repository;
        m.minimum_vram_gb = row.minimum_vram_gb;
        m.comfortable_vram_gb = row.comfortable_vram_gb;
        // The path names the pinned revision, not a branch, so the URL keeps pointing at the file
        // that size and digest describe.
        m.download_url = origin + "/" + m.repository + "/resolve/" + m.revision + "/" + m.filename +
                         "?download=true";
        out.push_back(std::move(m));
    }
    return out;
}

// `required_model_id` has to equal an id in `kModels`, as it is the link from a pack to its
// checkpoint. The seed 4242424242 is beyond a signed 32-bit integer.
std::vector<WorkflowPack> workflow_packs() {
    return {
        {"starter_sd15_512", "Premier rendu SD 1.5 · 512",
         "Un graphe txt2img Core léger pour vérifier rapidement une installation locale.",
         "sd15_starter", 512, 512, 20, 7.0, 4242424242},
        {"quality_sdxl_1024", "Premier rendu SDXL · 1024",
         "Un graphe txt2img Core plus exigeant pour exploiter un GPU disposant de davantage de "
         "VRAM.",
         "sdxl_base", 1024, 1024, 25, 7.0, 4242424242},
    };
}

// An empty or blank id trims to nothing, matches no row and gives `nullopt`.
std::optional<CatalogModel> find_catalog_model(std::string_view id) {
    const std::string_view key = trim_white_space(id);
    // The loop keeps the temporary vector alive, and the match is moved out of it, so the caller
    // owns the result.
    for (CatalogModel& model : catalog_models()) {
        if (model.id == key)
            return std::move(model);
    }
    return std::nullopt;
}

std::optional<WorkflowPack> find_workflow_pack(std::string_view id) {
    const std::string_view key = trim_white_space(id);
    for (WorkflowPack& pack : workflow_packs()) {
        if (pack.id == key)
            return std::move(pack);
    }
    return std::nullopt;
}

std::string serialize_comfyui_model_catalog() {
    ordered_json out = ordered_json::object();
    out["schema_version"] = "kelvanor.comfyui_model_catalog.v1";
    out["catalog_version"] = kModelCatalogVersion;
    out["models"] = ordered_json::array();
    for (const CatalogModel& model : catalog_models())
        out["models"].push_back(model_json(model));
    out["workflow_packs"] = ordered_json::array();
    for (const WorkflowPack& pack : workflow_packs())
        out["workflow_packs"].push_back(pack_json(pack));
    // Fixed statements of the document, not values computed from the rows.
    ordered_json boundaries = ordered_json::object();
    boundaries["user_supplied_url_allowed"] = false;
    boundaries["user_supplied_path_allowed"] = false;
    boundaries["pinned_revisions"] = true;
    boundaries["exact_size_and_sha256_required"] = true;
    boundaries["atomic_install"] = true;
    boundaries["cloud_api_used"] = false;
    out["boundaries"] = std::move(boundaries);
    return declared_json_text(out);
}

} // namespace kelvanor
