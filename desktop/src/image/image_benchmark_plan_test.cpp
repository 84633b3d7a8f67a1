/*
 * Checks the preflight from its pure helpers up to the serialized report. The first tests call the
 * catalog, name and graph functions directly; the later ones run the whole planner against a fake
 * ComfyUI that serves scripted replies per path. The fixture starts from a state that yields a
 * ready plan, and each case changes just what it needs. Expected error texts and JSON are written
 * out in full, so a changed wording, key order or number format fails here.
 */
#include "image/image_benchmark_plan.hpp"

#include "core/sha256.hpp"
#include "fakes/fake_comfyui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

using test::ComfyReply;
using test::FakeComfyUI;

// Reduces a catalog to its names, so that order and content can be compared in one expectation.
std::vector<std::string> ids(const CheckpointCatalog& catalog) {
    std::vector<std::string> out;
    for (const auto& item : catalog.items)
        out.push_back(item.id);
    return out;
}

// Of eight entries, the number, the empty string and the name with a colon are skipped, and the
// second "b.safetensors" is dropped as a duplicate. Four remain, with "A" before "a" because that
// was their order in the answer.
TEST(ImageBenchmarkPlan, CatalogRules) {
    const json answer = json::parse(R"(["b.safetensors","A.safetensors","a.safetensors",
        "b.safetensors",7,"","C:\\x.ckpt","sd15\\v1.safetensors"])");
    const CheckpointCatalog catalog = read_checkpoint_catalog(answer);
    EXPECT_EQ(ids(catalog), (std::vector<std::string>{"A.safetensors", "a.safetensors",
                                                      "b.safetensors", "sd15/v1.safetensors"}));
    EXPECT_FALSE(catalog.truncated);
    // The digest is that of the normalized name with a forward slash, not of the backslash form in
    // the answer.
    EXPECT_EQ(catalog.items[3].id_sha256,
              "75e7fce496f455cf98b7b4570481be99dbf0d68737c667843704c93111921e94");
    // An answer that is not an array gives an empty catalog rather than an error.
    EXPECT_TRUE(read_checkpoint_catalog(json::object()).items.empty());

    json many = json::array();
    // Starting at 1000 gives all 300 names four digits and makes them distinct, so only the cap
    // can shorten the list.
    for (int i = 0; i < 300; ++i)
        many.push_back("m" + std::to_string(1000 + i) + ".safetensors");
    const CheckpointCatalog capped = read_checkpoint_catalog(many);
    EXPECT_EQ(capped.items.size(), 128u);
    EXPECT_TRUE(capped.truncated);
    // Exactly 128 names fill the catalog without setting the flag, which pins the comparison as
    // "greater than".
    many.erase(many.begin() + 128, many.end());
    EXPECT_FALSE(read_checkpoint_catalog(many).truncated);
}

// A blank name is accepted but yields no value, which is different from a refusal. The last three
// cases pin the limit at 240 and show that it counts characters: the final name is 241 bytes long
// and still passes.
TEST(ImageBenchmarkPlan, CheckpointNameRule) {
    const struct {
        std::string text;
        bool refused;
        std::optional<std::string> name;
    } cases[] = {
        {"  sd15\\v1.safetensors ", false, "sd15/v1.safetensors"},
        {"   ", false, std::nullopt},
        {"../x.safetensors", true, {}},
        {"/x.safetensors", true, {}},
        {"a//b", true, {}},
        {"a/", true, {}},
        {"a/./b", true, {}},
        {"C:x", true, {}},
        {"a\u0085b", true, {}},
        {std::string(240, 'x'), false, std::string(240, 'x')},
        {std::string(241, 'x'), true, {}},
        {"é" + std::string(239, 'x'), false, "é" + std::string(239, 'x')},
    };
    for (const auto& c : cases) {
        const auto result = validate_checkpoint_id(c.text);
        EXPECT_EQ(!result.has_value(), c.refused) << c.text;
        // The name is compared only after success, since a refused result holds no value to read.
        // The name column of refused cases is therefore unused.
        if (result) {
            EXPECT_EQ(*result, c.name) << c.text;
        }
    }
}

// Pins the exact bytes, including "7.0" and "1.0" with their decimals and "20" without. The digest
// below covers the same text, so any edit to the graph must update both.
TEST(ImageBenchmarkPlan, FixedGraphText) {
    const std::string text = standard_workflow_text("sd15/v1.safetensors");
    EXPECT_EQ(
        text,
        R"({"3":{"class_type":"KSampler","inputs":{"cfg":7.0,"denoise":1.0,"latent_image":["5",0],)"
        R"("model":["4",0],"negative":["7",0],"positive":["6",0],"sampler_name":"euler","scheduler":"normal",)"
        R"("seed":4242424242,"steps":20}},"4":{"class_type":"CheckpointLoaderSimple","inputs":{"ckpt_name":"sd15/v1.safetensors"}},)"
        R"("5":{"class_type":"EmptyLatentImage","inputs":{"batch_size":1,"height":512,"width":512}},)"
        R"("6":{"class_type":"CLIPTextEncode","inputs":{"clip":["4",1],"text":"studio photograph of a small red robot beside a green plant, neutral background, soft light"}},)"
        R"("7":{"class_type":"CLIPTextEncode","inputs":{"clip":["4",1],"text":"text, watermark, logo, low quality, blurry"}},)"
        R"("8":{"class_type":"VAEDecode","inputs":{"samples":["3",0],"vae":["4",2]}},"9":{"class_type":"PreviewImage","inputs":{"images":["8",0]}}})");
    // Computed once with Python's json and hashlib.
    EXPECT_EQ(sha256_hex(text), "fcb9786bead20e4f6dba3ded142349b19880b6bb6fe26c75f7fe0bea58c4fc9d");
}

// A ComfyUI that answers the probe, a catalog and a queue counter.
class PreflightRoad : public ::testing::Test {
  protected:
    // The default state is an answering runtime, two checkpoints and an empty queue. Tests script
    // a path again to change it and count on the newest reply being served.
    PreflightRoad() {
        comfy.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
        catalog(R"(["b.safetensors","sd15\\v1.safetensors"])");
        queue("0");
    }
    void catalog(std::string body) {
        comfy.script("GET", "/models/checkpoints", {200, std::move(body)});
    }
    // The counter is pasted in as raw JSON text, so "3" arrives as a number and not as a string.
    void queue(const std::string& remaining) {
        comfy.script("GET", "/prompt",
                     {200, R"({"exec_info":{"queue_remaining":)" + remaining + "}}"});
    }
    // Takes the port from the running fake, so the planner talks to it and not to a real ComfyUI
    // on the default port.
    Result<ImageBenchmarkPlan> plan(std::optional<std::string> checkpoint = std::nullopt) {
        return plan_comfyui_image_benchmark({static_cast<std::uint16_t>(comfy.port()), checkpoint});
    }
    FakeComfyUI comfy;
};

// Several cases meet two conditions at once to fix which one wins: an empty catalog with 5 jobs
// waiting reports "no_checkpoint", and a missing choice with 2 jobs reports "queue_busy". The
// chosen name has spaces and a backslash, so it matches only once both sides are normalized.
TEST_F(PreflightRoad, StatusesInOrder) {
    const struct {
        const char* name;
        std::string catalog;
        std::string queue;
        std::optional<std::string> checkpoint;
        const char* status;
        bool selected;
    } cases[] = {
        {"ready, no choice", R"(["b.safetensors"])", "0", std::nullopt, "ready", false},
        {"ready, chosen", R"(["sd15\\v1.safetensors"])", "0", " sd15\\v1.safetensors ", "ready",
         true},
        {"busy", R"(["b.safetensors"])", "3", std::nullopt, "queue_busy", false},
        {"busy at the cap", R"(["b.safetensors"])", "10000", std::nullopt, "queue_busy", false},
        {"empty catalog, busy queue", "[]", "5", std::nullopt, "no_checkpoint", false},
        {"not an array", "{}", "0", std::nullopt, "no_checkpoint", false},
        {"gone", R"(["b.safetensors"])", "0", "c.safetensors", "checkpoint_not_available", false},
        {"gone and busy", R"(["b.safetensors"])", "2", "c.safetensors", "queue_busy", false},
        {"blank choice", R"(["b.safetensors"])", "0", "  ", "ready", false},
    };
    for (const auto& c : cases) {
        catalog(c.catalog);
        queue(c.queue);
        const auto result = plan(c.checkpoint);
        // Stops the test on an error, because the lines after it dereference the result.
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(result->status, c.status) << c.name;
        EXPECT_EQ(result->selected_checkpoint.has_value(), c.selected) << c.name;
    }
}

// The counter cases reach the planner's own check: 10001 is one over the limit, -1 takes the
// signed branch, and 0.0 fails for being a float although its value is zero. The redirect, 404,
// broken JSON and oversize cases come from the exchange and must pass through unchanged. For the
// refused name all replies are good, so only the validation can fail.
TEST_F(PreflightRoad, FailuresAndTheirTexts) {
    const struct {
        const char* name;
        std::string path;
        ComfyReply reply;
        std::optional<std::string> checkpoint;
        const char* error;
    } cases[] = {
        {"counter 10001",
         "/prompt",
         {200, R"({"exec_info":{"queue_remaining":10001}})"},
         {},
         "ComfyUI n'a pas retourné un compteur de file borné."},
        {"counter -1",
         "/prompt",
         {200, R"({"exec_info":{"queue_remaining":-1}})"},
         {},
         "ComfyUI n'a pas retourné un compteur de file borné."},
        {"counter 0.0",
         "/prompt",
         {200, R"({"exec_info":{"queue_remaining":0.0}})"},
         {},
         "ComfyUI n'a pas retourné un compteur de file borné."},
        {"counter string",
         "/prompt",
         {200, R"({"exec_info":{"queue_remaining":"0"}})"},
         {},
         "ComfyUI n'a pas retourné un compteur de file borné."},
        {"no counter",
         "/prompt",
         {200, "{}"},
         {},
         "ComfyUI n'a pas retourné un compteur de file borné."},
        {"302",
         "/models/checkpoints",
         {302, "", "text/plain", {}, false, {}, {{"Location", "/elsewhere"}}},
         {},
         "Redirection ComfyUI refusée."},
        {"404",
         "/models/checkpoints",
         {404, "{}"},
         {},
         "ComfyUI a refusé une lecture locale bornée."},
        {"not json", "/models/checkpoints", {200, "[nope"}, {}, "Réponse JSON ComfyUI invalide."},
        {"catalog over the cap",
         "/models/checkpoints",
         {200, "[" + std::string(262143, ' ') + "]"},
         {},
         "Réponse ComfyUI refusée : taille excessive."},
        {"refused name",
         "/prompt",
         {200, R"({"exec_info":{"queue_remaining":0}})"},
         "../x.safetensors",
         "Identifiant de checkpoint ComfyUI refusé."},
    };
    // Both good replies are restored before the case replaces one of them, so a bad reply from the
    // previous case cannot cause the failure seen here.
    for (const auto& c : cases) {
        catalog(R"(["b.safetensors"])");
        queue("0");
        comfy.script("GET", c.path, c.reply);
        const auto result = plan(c.checkpoint);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
    // One bracket, 262142 spaces and one bracket make 262144 bytes. The oversize case above has
    // one space more and is refused, so the two fix the limit from both sides. The array is empty,
    // hence "no_checkpoint".
    catalog("[" + std::string(262142, ' ') + "]"); // exactly 256 KiB is read
    queue("0");
    const auto at_cap = plan();
    ASSERT_TRUE(at_cap) << at_cap.error();
    EXPECT_EQ(at_cap->status, "no_checkpoint");
    // Port 0 is refused before any exchange, so this call needs no scripted reply.
    EXPECT_EQ(plan_comfyui_image_benchmark({std::uint16_t{0}, {}}).error(),
              "Le port ComfyUI doit être compris entre 1 et 65535.");
}

// Stands outside the fixture and scripts only the probe. A 503 there is not an error but a plan
// saying that no runtime was found, and the single recorded request proves that the catalog and
// the queue were not asked.
TEST(ImageBenchmarkPreflight, NoRuntimeMeansNoFurtherRequest) {
    FakeComfyUI comfy;
    comfy.script("GET", "/system_stats", {503, "{}"});
    const auto plan = plan_comfyui_image_benchmark({static_cast<std::uint16_t>(comfy.port()), {}});
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->status, "runtime_not_detected");
    ASSERT_EQ(comfy.requests().size(), 1u);
    // The report is still complete: the queue shows its default of zero, the checkpoint list is an
    // empty array and the runtime is null.
    const json doc = json::parse(serialize_image_benchmark_plan(*plan));
    EXPECT_EQ(doc["runtime"], nullptr);
    EXPECT_EQ(doc["queue"], json::parse(R"({"remaining":0,"empty":true,"details_read":false})"));
    EXPECT_EQ(doc["checkpoints"]["items"], json::array());
    EXPECT_EQ(doc["action_available"], false);
    EXPECT_EQ(doc["headline"], "Runtime ComfyUI requis");
}

// Compares the raw text instead of parsed JSON, because parsing would hide a change in key order
// or turn 7.0 against 7 into a match. The catalog holds a backslash name and the request a slash
// name, yet they select the same entry.
TEST_F(PreflightRoad, ReadyPlanTextInFieldOrder) {
    catalog(R"(["sd15\\v1.safetensors"])");
    const auto result = plan("sd15/v1.safetensors");
    ASSERT_TRUE(result) << result.error();
    const std::string text = serialize_image_benchmark_plan(*result);
    // The port belongs to the running fake, so it is spliced into the expected text rather than
    // written as a constant.
    const std::string port = std::to_string(comfy.port());
    // Expected twice below, once as a catalog item and once as the selected checkpoint, which must
    // be identical.
    const std::string entry =
        R"({"id":"sd15/v1.safetensors","label":"sd15/v1.safetensors","id_sha256":"75e7fce496f455cf98b7b4570481be99dbf0d68737c667843704c93111921e94"})";
    EXPECT_EQ(
        text,
        R"({"schema_version":"kelvanor.comfyui_image_benchmark_plan.v1","status":"ready","headline":"Benchmark image prêt",)"
        R"("summary":"Choisissez un checkpoint installé puis lancez un rendu standard 512 × 512 mesuré localement.",)"
        R"("action_available":true,"endpoint":{"host_class":"loopback_ipv4","port":)" +
            port +
            R"(,"redirects_allowed":false,"proxy_allowed":false},)"
            R"("runtime":{"comfyui_version":"0.3.50","device_name":"cuda:0 NVIDIA GeForce RTX 4080 SUPER : cudaMallocAsync","device_type":"cuda"},)"
            R"("queue":{"remaining":0,"empty":true,"details_read":false},"checkpoints":{"items":[)" +
            entry +
            R"(],"returned_count":1,"truncated":false,"raw_response_persisted":false},"selected_checkpoint":)" +
            entry +
            R"(,"protocol":{"id":"kelvanor-comfyui-txt2img-512-v1","width":512,"height":512,"steps":20,"cfg":7.0,"sampler":"euler",)"
            R"("scheduler":"normal","seed":4242424242,"batch_size":1,"output_node":"PreviewImage","prompt_kind":"fixed_non_personal",)"
            R"("performance_scope":"wall_clock_model_load_sample_decode","quality_scored":false},)"
            R"("boundaries":{"loopback_only":true,"installed_checkpoint_required":true,"model_download_started":false,)"
            R"("cloud_api_used":false,"api_key_sent":false,"custom_node_used":false,"personal_prompt_used":false,)"
            R"("existing_workflow_read":false,"existing_history_read":false,"existing_queue_details_read":false,)"
            R"("image_bytes_read_by_kelvanor":false,"output_path_exported":false,"raw_response_persisted":false,)"
            R"("preview_may_exist_in_comfyui_temp":true},"limits":[)"
            R"("Le benchmark V1 vise les checkpoints compatibles avec le workflow txt2img standard de ComfyUI ; certains modèles spécialisés peuvent refuser ce graphe.",)"
            R"("Le temps total inclut le chargement du modèle, l'échantillonnage et le décodage ; il ne mesure pas la qualité visuelle.",)"
            R"("ComfyUI peut conserver un aperçu temporaire ; Kelvanor ne demande jamais ses octets ni son chemin.",)"
            R"("Aucun modèle, custom node, pilote ou composant n'est téléchargé par ce benchmark.",)"
            R"("Fermer Local Tarvelo n'interrompt pas de force un rendu déjà lancé dans ComfyUI."]})");
}

} // namespace
} // namespace kelvanor
