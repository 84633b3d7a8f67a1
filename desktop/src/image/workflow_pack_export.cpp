/*
 * Builds a seven-node text-to-image graph for one catalog pack, serialises it, and lands it in a
 * folder under Downloads by way of a temporary file and a rename. export_comfyui_workflow_pack
 * finds the Downloads folder and hands it to export_workflow_pack_file, which resolves pack and
 * model before it touches the disk. The size and hash in the receipt are taken from the same
 * string that is written out. Time and a hook before the rename come in through WorkflowExportEnv.
 */
#include "image/workflow_pack_export.hpp"

#include "core/clock.hpp"
#include "core/declared_json.hpp"
#include "core/json_decode.hpp"
#include "core/sha256.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_io.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Both prompts are shared by all packs; a pack varies the image size, seed, steps, cfg and
// checkpoint. Editing either text changes the exported bytes, which the golden test compares with
// a fixture.
constexpr std::string_view kPositivePrompt =
    "studio photograph of a small red robot beside a green plant, neutral background, soft light";
constexpr std::string_view kNegativePrompt = "text, watermark, logo, low quality, blurry";

// `link` is a link id, not a node id: the same number must stand in the source node's output and
// in a row of the `links` table.
json workflow_node_input(std::string_view name, std::string_view type, int link) {
    return {{"link", link}, {"name", name}, {"type", type}};
}

// An output may feed several links, as CLIP does with {2, 3}, while an input takes one. `slot` is
// the output's position within its node, which the link rows refer to.
json workflow_node_output(std::string_view type, std::vector<int> links, int slot) {
    return {{"links", std::move(links)}, {"name", type}, {"slot_index", slot}, {"type", type}};
}

// Filled by position, so the member order matters: {1, "CheckpointLoaderSimple", {20, 250}, {315,
// 98}, 0} is id 1 at x 20, y 250, 315 wide and 98 high, first in order.
struct NodeShape {
    int id;
    std::string_view type;
    std::array<int, 2> pos, size;
    int order;
};

json workflow_graph_node(const NodeShape& shape, json inputs, json outputs, json widgets) {
    return {{"flags", json::object()},
            {"id", shape.id},
            {"inputs", std::move(inputs)},
            {"mode", 0},
            {"order", shape.order},
            {"outputs", std::move(outputs)},
            {"pos", shape.pos},
            {"properties", {{"Node name for S&R", shape.type}}},
            {"size", shape.size},
            {"type", shape.type},
            {"widgets_values", std::move(widgets)}};
}

} // namespace

// Only the shape of the request is checked here; an empty or unknown id passes and is refused by
// the pack lookup during export.
Result<ImageWorkflowExportRequest> ImageWorkflowExportRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "ImageWorkflowExportRequest", 1));
    return ImageWorkflowExportRequest{TRY(reader.optional<std::string>(0, "pack_id")).value_or("")};
}

json workflow_pack_document(const WorkflowPack& pack, const CatalogModel& model) {
    const json none = json::array();
    json nodes = json::array();
    // The loader feeds three places: the sampler through link 1, both text encoders through links
    // 2 and 3, and the decoder through link 8.
    nodes.push_back(workflow_graph_node(
        {1, "CheckpointLoaderSimple", {20, 250}, {315, 98}, 0}, none,
        {workflow_node_output("MODEL", {1}, 0), workflow_node_output("CLIP", {2, 3}, 1),
         workflow_node_output("VAE", {8}, 2)},
        {model.filename}));
    nodes.push_back(workflow_graph_node(
        {2, "CLIPTextEncode", {380, 110}, {410, 164}, 1}, {workflow_node_input("clip", "CLIP", 2)},
        {workflow_node_output("CONDITIONING", {4}, 0)}, {kPositivePrompt}));
    nodes.push_back(workflow_graph_node(
        {3, "CLIPTextEncode", {380, 330}, {410, 164}, 2}, {workflow_node_input("clip", "CLIP", 3)},
        {workflow_node_output("CONDITIONING", {5}, 0)}, {kNegativePrompt}));
    nodes.push_back(workflow_graph_node({4, "EmptyLatentImage", {420, 560}, {315, 106}, 3}, none,
                                        {workflow_node_output("LATENT", {6}, 0)},
                                        {pack.width, pack.height, 1}));
    // Widget values are matched by position, not by name: seed, what happens to the seed after a
    // run ("fixed" keeps it), steps, cfg, sampler, scheduler, denoise. Inserting or swapping one
    // shifts the meaning of the rest.
    nodes.push_back(
        workflow_graph_node({5, "KSampler", {860, 240}, {315, 262}, 4},
                            {workflow_node_input("model", "MODEL", 1),
                             workflow_node_input("positive", "CONDITIONING", 4),
                             workflow_node_input("negative", "CONDITIONING", 5),
                             workflow_node_input("latent_image", "LATENT", 6)},
                            {workflow_node_output("LATENT", {7}, 0)},
                            {pack.seed, "fixed", pack.steps, pack.cfg, "euler", "normal", 1.0}));
    nodes.push_back(workflow_graph_node(
        {6, "VAEDecode", {1230, 250}, {210, 46}, 5},
        {workflow_node_input("samples", "LATENT", 7), workflow_node_input("vae", "VAE", 8)},
        {workflow_node_output("IMAGE", {9}, 0)}, none));
    nodes.push_back(workflow_graph_node({7, "PreviewImage", {1490, 220}, {350, 300}, 6},
                                        {workflow_node_input("images", "IMAGE", 9)}, none, none));
    // Each row is link id, source node, source slot, target node, target slot, type. Row {4, 2, 0,
    // 5, 1, "CONDITIONING"} joins output 0 of node 2 to input 1 of node 5, its "positive" input.
    // Rows must agree with the link numbers given to the nodes above. As each row starts with a
    // number, the braces make arrays, not an object.
    const json links = {
        {1, 1, 0, 5, 0, "MODEL"},        {2, 1, 1, 2, 0, "CLIP"},         {3, 1, 1, 3, 0, "CLIP"},
        {4, 2, 0, 5, 1, "CONDITIONING"}, {5, 3, 0, 5, 2, "CONDITIONING"}, {6, 4, 0, 5, 3, "LATENT"},
        {7, 5, 0, 6, 0, "LATENT"},       {8, 1, 2, 6, 1, "VAE"},          {9, 6, 0, 7, 0, "IMAGE"}};
    json document = json::object();
    document["config"] = json::object();
    document["extra"] = {{"ds", {{"offset", {40, 40}}, {"scale", 0.8}}},
                         {"kelvanor",
                          {{"catalog_version", kModelCatalogVersion},
                           {"cloud_required", false},
                           {"core_nodes_only", true},
                           {"pack_id", pack.id},
                           {"personal_data_included", false},
                           {"required_model_filename", model.filename},
                           {"required_model_id", model.id},
                           {"required_model_sha256", model.sha256},
                           {"schema", "kelvanor.comfyui_workflow_pack.v1"}}}};
    document["groups"] = json::array();
    // The highest link and node ids used above; both must grow when a link or node is added, since
    // an editor continues numbering from them.
    document["last_link_id"] = 9;
    document["last_node_id"] = 7;
    document["links"] = links;
    document["nodes"] = std::move(nodes);
    document["version"] = 0.4;
    return document;
}

std::string workflow_pack_text(const json& document) {
    // The sorted value's own text read back in order keeps each number's kind.
    std::string out;
    write_declared_json_pretty(ordered_json::parse(document.dump()), out, 0, "  ");
    return out;
}

// The hook stays empty, so the export must test it before calling; `now_ms` is called untested and
// must always be set.
WorkflowExportEnv WorkflowExportEnv::real() {
    return {kelvanor::now_ms, {}};
}

Result<std::string> export_workflow_pack_file(const fs::path& downloads, std::string_view pack_id,
                                              const WorkflowExportEnv& env) {
    // The id is resolved before any folder is made, so a refused id leaves the disk untouched.
    // From here on `pack->id` is used instead of the caller's text, which may carry padding.
    const auto pack = find_workflow_pack(pack_id);
    if (!pack)
        return fail("Pack de workflow IA Image inconnu.");
    const auto model = find_catalog_model(pack->required_model_id);
    if (!model)
        return fail(std::string(kCatalogModelMissingText));
    std::string text;
    // Serialising throws when a string is not valid UTF-8; the catch turns that into an ordinary
    // failure result.
    try {
        text = workflow_pack_text(workflow_pack_document(*pack, *model));
    } catch (const json::exception&) {
        return fail("Impossible de sérialiser le workflow ComfyUI.");
    }
    const std::string digest = sha256_hex(text);

    const fs::path folder = downloads / "Kelvanor" / "ComfyUI-Workflows";
    std::error_code ec;
    // The return value is also false when the folder already exists, so only `ec` tells a failure.
    fs::create_directories(folder, ec);
    if (ec)
        return fail("Impossible de créer le dossier d'export Kelvanor.");
    // With pack starter_sd15_512 at time 1234 this gives kelvanor-starter_sd15_512-1234.json. Two
    // exports of one pack in the same millisecond share a name, and the second is refused.
    const std::string filename =
        "kelvanor-" + pack->id + "-" + std::to_string(env.now_ms()) + ".json";
    const fs::path final_path = folder / filename;
    if (name_in_use(final_path))
        return fail("Un workflow portant ce nom existe déjà.");
    // The temporary sits in the destination folder, so the rename stays within one file system and
    // the final name never shows a half-written file.
    const fs::path temporary = folder / ("." + filename + ".tmp");
    if (!write_exclusive_file(temporary, text))
        return fail("Impossible d'écrire le workflow temporaire.");
    if (env.before_rename)
        env.before_rename(final_path);
    // A file may have taken the name since the check above, so the move itself must refuse to
    // replace. On failure the temporary is removed, and the message carries the system's error
    // text without the path.
    if (auto moved = rename_no_replace(temporary, final_path); !moved) {
        fs::remove(temporary, ec);
        return fail("Impossible de finaliser le workflow : " + moved.error().message());
    }

    // Members come out in the order they are assigned, and the golden test compares the receipt's
    // text exactly, so moving a line changes the result.
    ordered_json receipt = ordered_json::object();
    receipt["schema_version"] = "kelvanor.comfyui_workflow_export.v1";
    receipt["pack_id"] = pack->id;
    receipt["label"] = pack->label;
    receipt["filename"] = filename;
    receipt["destination"] = "downloads/Kelvanor/ComfyUI-Workflows";
    receipt["bytes_written"] = static_cast<std::uint64_t>(text.size());
    receipt["content_sha256"] = digest;
    receipt["required_model_id"] = model->id;
    receipt["required_model_filename"] = model->filename;
    receipt["core_nodes_only"] = true;
    receipt["model_download_started"] = false;
    receipt["workflow_executed"] = false;
    receipt["personal_data_included"] = false;
    receipt["absolute_path_exposed"] = false;
    return declared_json_text(receipt);
}

Result<std::string> export_comfyui_workflow_pack(std::string_view pack_id,
                                                 const WorkflowExportEnv& env) {
    const fs::path downloads = downloads_dir();
    std::error_code ec;
    // Checked here because create_directories further down would otherwise create a missing
    // Downloads folder too. With `ec` passed, an unreadable path counts as missing instead of
    // throwing.
    if (downloads.empty() || !fs::is_directory(downloads, ec))
        return fail("Dossier Téléchargements indisponible.");
    return export_workflow_pack_file(downloads, pack_id, env);
}

} // namespace kelvanor
