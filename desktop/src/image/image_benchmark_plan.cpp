/*
 * Decides whether the fixed image benchmark may start on a local ComfyUI and reports the answer as
 * JSON. The planner probes the runtime first, stops there if none is identified, then reads the
 * checkpoint list and the queue counter. Published names and the caller's choice pass through the
 * same validator, so they can be compared byte for byte. The serializer finds its display texts by
 * status string, so planner and text table must use the same strings. The graph and the protocol
 * description hold the same settings separately and must change together.
 */
#include "image/image_benchmark_plan.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/sha256.hpp"
#include "core/unicode_text.hpp"
#include "image/comfyui_exchange.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

constexpr std::size_t kMaxCheckpoints = 128;
// Counted in Unicode scalars, not bytes: "é" followed by 239 "x" is 241 bytes but 240 scalars, and
// passes.
constexpr std::size_t kMaxCheckpointScalars = 240;
// The bound is inclusive: a body of 262144 bytes is still read, one byte more makes the exchange
// fail.
constexpr std::size_t kCatalogBytes = 256 * 1024;
constexpr std::size_t kQueueBytes = 512 * 1024;
constexpr std::int64_t kMaxQueueRemaining = 10000;

// Scans UTF-8 bytes without decoding them. The cast to unsigned matters where char is signed: the
// bytes of "é" would be negative there and count as below 0x20.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

// Touches only A to Z and leaves other bytes alone, independent of the locale. It serves as a sort
// key; the published ids keep their case.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

struct StatusTexts {
    std::string_view status, headline, summary;
};

// One row for each status the planner can set. A status without a row would be serialized with
// neither headline nor summary.
constexpr StatusTexts kStatusTexts[] = {
    {"runtime_not_detected", "Runtime ComfyUI requis",
     "Lancez ComfyUI puis utilisez d'abord la détection locale."},
    {"no_checkpoint", "Aucun checkpoint compatible détecté",
     "Ajoutez d'abord un checkpoint dans ComfyUI. Kelvanor ne téléchargera aucun modèle "
     "automatiquement."},
    {"queue_busy", "ComfyUI travaille déjà",
     "Attendez que la file ComfyUI soit vide afin que le temps mesuré appartienne uniquement au "
     "rendu standard."},
    {"checkpoint_not_available", "Checkpoint à resélectionner",
     "Le checkpoint choisi n'est plus publié par le runtime ComfyUI courant."},
    {"ready", "Benchmark image prêt",
     "Choisissez un checkpoint installé puis lancez un rendu standard 512 × 512 mesuré "
     "localement."},
};

// Used for both the catalog items and the selected entry, so a client sees the same shape in
// either place.
ordered_json entry_json(const CheckpointEntry& entry) {
    ordered_json out = ordered_json::object();
    out["id"] = entry.id;
    out["label"] = entry.id;
    out["id_sha256"] = entry.id_sha256;
    return out;
}

} // namespace

Result<ImageBenchmarkRequest> ImageBenchmarkRequest::from_value(const json& value) {
    const auto reader = TRY(FieldReader::open(value, "ImageBenchmarkRequest"));
    const auto port = TRY(reader.optional<std::uint32_t>("port"));
    // The port is read as 32 bits and checked before narrowing; otherwise 70000 would silently
    // become 4464. Zero passes here and is refused by the planner.
    if (port && *port > 65535)
        return fail(invalid_value(json_at_or_null(value, "/port"), "u16"));
    ImageBenchmarkRequest request;
    if (port)
        request.port = static_cast<std::uint16_t>(*port);
    // Kept as received. The planner validates it, so a malformed name is not an error of this
    // parsing step.
    request.checkpoint = TRY(reader.optional<std::string>("checkpoint"));
    return request;
}

// Three outcomes: an error for a refused name, an empty optional for a blank one, and otherwise
// the normalized name. Callers must test the result before the optional inside it.
Result<std::optional<std::string>> validate_checkpoint_id(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty())
        return std::optional<std::string>{};
    std::string name(trimmed);
    std::replace(name.begin(), name.end(), '\\', '/');
    // Runs after the backslashes are replaced, so "\x" is refused for its leading slash just like
    // "/x".
    bool refused = count_scalars(name) > kMaxCheckpointScalars || name.starts_with('/') ||
                   name.find(':') != std::string::npos || has_control(name);
    std::size_t start = 0;
    // Walks the segments between slashes. For "a/" the first segment is "a", then start is 2, the
    // end of the string, and the empty rest refuses the name.
    while (!refused) {
        const std::size_t end = name.find('/', start);
        const std::string_view segment =
            std::string_view(name).substr(start, end == std::string::npos ? end : end - start);
        refused = segment.empty() || segment == "." || segment == "..";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (refused)
        return fail(std::string(kCheckpointRefusedText));
    return std::optional<std::string>{std::move(name)};
}

CheckpointCatalog read_checkpoint_catalog(const json& answer) {
    CheckpointCatalog catalog;
    if (!answer.is_array())
        return catalog;
    std::vector<std::string> names;
    for (const json& item : answer) {
        if (!item.is_string())
            continue;
        // A refused or blank name is skipped, so one odd entry does not cost the user the whole
        // catalog.
        auto name = validate_checkpoint_id(item.get_ref<const std::string&>());
        if (name && *name)
            names.push_back(std::move(**name));
    }
    // Stability keeps names that differ only in case in the order ComfyUI sent them: "A" then "a"
    // stays that way.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ascii_lower(a) < ascii_lower(b);
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Measured after duplicates are dropped and before the cut, so 128 distinct names are not
    // reported as truncated but 129 are.
    catalog.truncated = names.size() > kMaxCheckpoints;
    names.resize(std::min(names.size(), kMaxCheckpoints));
    for (std::string& name : names) {
        // The digest is taken before the name is moved into the entry; hashing afterwards would
        // read a moved-from string.
        std::string digest = sha256_hex(name);
        catalog.items.push_back({std::move(name), std::move(digest)});
    }
    return catalog;
}

// Keys are node ids, and links refer to them, so renumbering a node means changing each link to
// it. Data runs from loader 4 through prompts 6 and 7 and latent 5 into sampler 3, then decoder 8
// and preview 9.
json standard_txt2img_workflow(const std::string& checkpoint) {
    // A link is a pair of source node and output index: the loader's output 0 feeds the sampler's
    // model, 1 the text encoders and 2 the decoder.
    const auto link = [](const char* node, unsigned output) { return json::array({node, output}); };
    json graph = json::object();
    graph["3"] = {{"class_type", "KSampler"},
                  {"inputs",
                   {{"cfg", 7.0},
                    {"denoise", 1.0},
                    {"latent_image", link("5", 0u)},
                    {"model", link("4", 0u)},
                    {"negative", link("7", 0u)},
                    {"positive", link("6", 0u)},
                    {"sampler_name", "euler"},
                    {"scheduler", "normal"},
                    {"seed", std::uint64_t{4242424242}},
                    {"steps", 20u}}}};
    graph["4"] = {{"class_type", "CheckpointLoaderSimple"},
                  {"inputs", {{"ckpt_name", checkpoint}}}};
    graph["5"] = {{"class_type", "EmptyLatentImage"},
                  {"inputs", {{"batch_size", 1u}, {"height", 512u}, {"width", 512u}}}};
    graph["6"] = {{"class_type", "CLIPTextEncode"},
                  {"inputs",
                   {{"clip", link("4", 1u)},
                    {"text", "studio photograph of a small red robot beside a green plant, "
                             "neutral background, soft light"}}}};
    graph["7"] = {
        {"class_type", "CLIPTextEncode"},
        {"inputs",
         {{"clip", link("4", 1u)}, {"text", "text, watermark, logo, low quality, blurry"}}}};
    graph["8"] = {{"class_type", "VAEDecode"},
                  {"inputs", {{"samples", link("3", 0u)}, {"vae", link("4", 2u)}}}};
    graph["9"] = {{"class_type", "PreviewImage"}, {"inputs", {{"images", link("8", 0u)}}}};
    return graph;
}

std::string standard_workflow_text(const std::string& checkpoint) {
    return canonical_text(standard_txt2img_workflow(checkpoint), FloatForm::canonical);
}

// Repeats the size, steps, cfg, sampler, scheduler, seed and batch size of the graph by hand.
// Nothing here derives them, so a change on one side alone would make the report describe another
// run.
ordered_json standard_benchmark_protocol() {
    ordered_json p = ordered_json::object();
    p["id"] = "kelvanor-comfyui-txt2img-512-v1";
    p["width"] = 512u;
    p["height"] = 512u;
    p["steps"] = 20u;
    p["cfg"] = 7.0;
    p["sampler"] = "euler";
    p["scheduler"] = "normal";
    p["seed"] = std::uint64_t{4242424242};
    p["batch_size"] = 1u;
    p["output_node"] = "PreviewImage";
    p["prompt_kind"] = "fixed_non_personal";
    p["performance_scope"] = "wall_clock_model_load_sample_decode";
    p["quality_scored"] = false;
    return p;
}

std::vector<std::string> image_benchmark_plan_limits() {
    return {
        "Le benchmark V1 vise les checkpoints compatibles avec le workflow txt2img standard de "
        "ComfyUI ; certains modèles spécialisés peuvent refuser ce graphe.",
        "Le temps total inclut le chargement du modèle, l'échantillonnage et le décodage ; il ne "
        "mesure pas la qualité visuelle.",
        "ComfyUI peut conserver un aperçu temporaire ; Kelvanor ne demande jamais ses octets ni "
        "son chemin.",
        "Aucun modèle, custom node, pilote ou composant n'est téléchargé par ce benchmark.",
        "Fermer Local Tarvelo n'interrompt pas de force un rendu déjà lancé dans ComfyUI.",
    };
}

// A failed exchange, a bad counter or a refused name is returned as an error; the situations a
// user can resolve become a status in a successful plan.
Result<ImageBenchmarkPlan> plan_comfyui_image_benchmark(const ImageBenchmarkRequest& request) {
    const std::uint16_t port = request.port.value_or(kComfyDefaultPort);
    if (port == 0)
        return fail(std::string(kComfyPortText));
    const ComfyuiRuntimeProbe probe = TRY(probe_comfyui_system_stats(port));
    ImageBenchmarkPlan plan;
    plan.port = port;
    plan.runtime = comfyui_runtime_identity(probe);
    // Returns before the other two reads. The plan keeps its defaults, and the requested
    // checkpoint is not validated on this path.
    if (!plan.runtime) {
        plan.status = "runtime_not_detected";
        return plan;
    }
    plan.checkpoints = read_checkpoint_catalog(
        TRY(comfyui_json_exchange(port, "/models/checkpoints", kCatalogBytes)));
    const json queue = TRY(comfyui_json_exchange(port, "/prompt", kQueueBytes));
    const json* remaining = find_json_pointer(queue, "/exec_info/queue_remaining");
    // Signed and unsigned values are each compared in their own type, so a huge unsigned number is
    // not first squeezed into a signed one. A negative count, a string or 0.0 is refused too.
    if (!remaining || !remaining->is_number_integer() ||
        (remaining->is_number_unsigned()
             ? remaining->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxQueueRemaining)
             : (remaining->get<std::int64_t>() < 0 ||
                remaining->get<std::int64_t>() > kMaxQueueRemaining)))
        return fail(std::string(kQueueCounterText));
    plan.queue_remaining = remaining->is_number_unsigned()
                               ? remaining->get<std::uint64_t>()
                               : static_cast<std::uint64_t>(remaining->get<std::int64_t>());

    std::optional<std::string> wanted;
    if (request.checkpoint)
        wanted = TRY(validate_checkpoint_id(*request.checkpoint));
    // A blank choice leaves wanted empty and counts as no choice. The search covers only the
    // capped catalog, and a match is recorded even if the queue turns out to be busy.
    if (wanted) {
        for (const CheckpointEntry& entry : plan.checkpoints.items) {
            if (entry.id == *wanted)
                plan.selected_checkpoint = entry;
        }
    }
    // The order sets the priority: an empty catalog wins over a busy queue, and a busy queue over
    // a vanished choice. With 2 jobs waiting and a missing checkpoint the status is "queue_busy".
    if (plan.checkpoints.items.empty())
        plan.status = "no_checkpoint";
    else if (plan.queue_remaining > 0)
        plan.status = "queue_busy";
    else if (wanted && !plan.selected_checkpoint)
        plan.status = "checkpoint_not_available";
    else
        plan.status = "ready";
    return plan;
}

// Members appear in the order they are assigned, so moving a line changes the text.
std::string serialize_image_benchmark_plan(const ImageBenchmarkPlan& plan) {
    ordered_json out = ordered_json::object();
    out["schema_version"] = kImageBenchmarkPlanSchema;
    out["status"] = plan.status;
    for (const StatusTexts& row : kStatusTexts) {
        if (row.status == plan.status) {
            out["headline"] = row.headline;
            out["summary"] = row.summary;
        }
    }
    out["action_available"] = plan.action_available();
    ordered_json endpoint = ordered_json::object();
    endpoint["host_class"] = "loopback_ipv4";
    endpoint["port"] = plan.port;
    endpoint["redirects_allowed"] = false;
    endpoint["proxy_allowed"] = false;
    out["endpoint"] = std::move(endpoint);
    // The key is present either way, null when no runtime was identified, so readers need not test
    // for its absence.
    if (plan.runtime) {
        ordered_json runtime = ordered_json::object();
        runtime["comfyui_version"] = plan.runtime->comfyui_version;
        runtime["device_name"] = plan.runtime->device_name;
        runtime["device_type"] = plan.runtime->device_type;
        out["runtime"] = std::move(runtime);
    } else {
        out["runtime"] = nullptr;
    }
    ordered_json queue = ordered_json::object();
    queue["remaining"] = plan.queue_remaining;
    queue["empty"] = plan.queue_remaining == 0;
    queue["details_read"] = false;
    out["queue"] = std::move(queue);
    ordered_json checkpoints = ordered_json::object();
    checkpoints["items"] = ordered_json::array();
    for (const CheckpointEntry& entry : plan.checkpoints.items)
        checkpoints["items"].push_back(entry_json(entry));
    checkpoints["returned_count"] = plan.checkpoints.items.size();
    checkpoints["truncated"] = plan.checkpoints.truncated;
    checkpoints["raw_response_persisted"] = false;
    out["checkpoints"] = std::move(checkpoints);
    out["selected_checkpoint"] =
        plan.selected_checkpoint ? entry_json(*plan.selected_checkpoint) : ordered_json(nullptr);
    out["protocol"] = standard_benchmark_protocol();
    ordered_json boundaries = ordered_json::object();
    boundaries["loopback_only"] = true;
    boundaries["installed_checkpoint_required"] = true;
    // These are fixed declarations, not measurements: the loop writes false for each key whatever
    // the plan holds. They must be revisited when the benchmark's behavior changes.
    for (const char* key :
         {"model_download_started", "cloud_api_used", "api_key_sent", "custom_node_used",
          "personal_prompt_used", "existing_workflow_read", "existing_history_read",
          "existing_queue_details_read", "image_bytes_read_by_kelvanor", "output_path_exported",
          "raw_response_persisted"})
        boundaries[key] = false;
    boundaries["preview_may_exist_in_comfyui_temp"] = true;
    out["boundaries"] = std::move(boundaries);
    out["limits"] = image_benchmark_plan_limits();
    return declared_json_text(out);
}

} // namespace kelvanor
