/*
 * Feeds JSON start requests through decoding and validation and compares the checked result, the
 * error text or the consent text with fixed expectations. Small builders produce a valid request,
 * and each case changes the part it is about, so a failure points to one rule. No dialog is shown,
 * no port is bound and no thread is started: the tests end at the values that the opening would
 * receive.
 */
#include "lane/lane_start.hpp"

#include "core/sha256.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

json model(std::string name, std::string runtime, bool installed = false) {
    return {{"model", std::move(name)}, {"runtime", std::move(runtime)}, {"installed", installed}};
}

// The defaults form a valid report, so a row passes only the arguments up to the one it wants to
// break.
json report(std::string filename, std::string content = "# R\n",
            std::string destination = "downloads", std::string format = "markdown") {
    return {{"format", std::move(format)},
            {"filename", std::move(filename)},
            {"destination", std::move(destination)},
            {"content", std::move(content)}};
}

// The id and label are padded with spaces on purpose, so each accepted request also passes through
// the trimming. Null for the report and the lifetime stands for absent, which makes the plain call
// a valid request with an empty scope.
json start_request(json models = json::array(), json export_snapshot = nullptr,
                   json ttl = nullptr) {
    return {{"schema", "kelvanor.local_action_lane_start.v0"},
            {"client", {{"id", " codex-windows "}, {"label", "  Codex  "}}},
            {"allowed_models", std::move(models)},
            {"export_snapshot", std::move(export_snapshot)},
            {"ttl_seconds", std::move(ttl)}};
}

// Runs the same two stages as the application, so an expected error may come from either the
// decoder or the checks.
Result<CheckedLaneStart> check(const json& value) {
    auto decoded = TRY(StartLocalActionLaneRequest::from_value(value));
    return validate_lane_start_request(decoded);
}

// Numbered names keep the entries distinct; with equal names a list of 96 would fail as a
// duplicate and hide the limit on the count.
json many_models(std::size_t count) {
    json models = json::array();
    for (std::size_t i = 0; i < count; ++i)
        models.push_back(model("m" + std::to_string(i), "native"));
    return models;
}

TEST(LaneStartChecks, TheFirstFailingCheckAnswersWithItsText) {
    json ninety_seven = many_models(97);
    ninety_seven[96]["model"] = "bad model"; // the count is refused before any entry
    // Takes the entry by value, so base stays unchanged for the next row, and wraps the changed
    // copy in the array a request expects.
    const auto with = [](json entry, const char* key, json value) {
        entry[key] = std::move(value);
        return json::array({std::move(entry)});
    };
    const json base = model("qwen3:8b", "native");
    // A row with an empty error expects success; otherwise the text must match in full, accents
    // included.
    struct Row {
        std::string name;
        json request;
        std::string error; // empty: accepted
    };
    json wrong_schema = start_request();
    wrong_schema["schema"] = "kelvanor.local_action_lane_start.v1";
    json bad_client = start_request();
    bad_client["client"]["id"] = "codex/windows";
    json blank_label = start_request();
    // U+2003 is an em space, so this label is blank only if trimming knows Unicode white space and
    // not just the ASCII space.
    blank_label["client"]["label"] = " \u2003 ";
    // Limits are tested in pairs, the last accepted value next to one just beyond it: 96 and 97
    // models, 4096 and 4096.01, names of 117 + 3 = 120 and 118 + 3 = 121 bytes. The largest
    // accepted content is made of spaces alone, which also shows that the content is not trimmed
    // before the check for emptiness.
    const std::vector<Row> rows = {
        {"empty scope", start_request(), ""},
        {"schema", wrong_schema, "Contrat de demarrage Action Lane invalide."},
        {"client id", bad_client, "Identifiant client invalide."},
        {"blank label", blank_label, "Libelle client requis."},
        {"96 models", start_request(many_models(96)), ""},
        {"97 models", start_request(ninety_seven), "Trop de modeles dans le snapshot Action Lane."},
        {"model name", start_request(json::array({model("-rm", "native")})),
         "Nom de modèle Ollama invalide."},
        {"empty model", start_request(json::array({model("  ", "native")})),
         "Modèle Ollama requis."},
        {"runtime", start_request(json::array({model("qwen3:8b", "docker")})),
         "Runtime local non autorise."},
        {"duplicate through aliases",
         start_request(json::array({model("Qwen3:8B", "ollama"), model("qwen3:8b", "windows")})),
         "Modele duplique dans le snapshot Action Lane."},
        {"one model in two runtimes",
         start_request(json::array({model("qwen3:8b", "native"), model("qwen3:8b", "wsl")})), ""},
        {"download 2048", start_request(with(base, "estimated_download_gb", 2048)), ""},
        {"download 0", start_request(with(base, "estimated_download_gb", 0)), ""},
        {"download -1", start_request(with(base, "estimated_download_gb", -1)),
         "Taille estimee invalide."},
        {"upper 2048.5", start_request(with(base, "estimated_upper_gb", 2048.5)),
         "Taille haute invalide."},
        {"free 4096", start_request(with(base, "required_free_gb", 4096)), ""},
        {"free 4096.01", start_request(with(base, "required_free_gb", 4096.01)),
         "Espace requis invalide."},
        {"export .md", start_request(json::array(), report(".md")), ""},
        {"export spaced", start_request(json::array(), report("  rapport_1.md ")), ""},
        {"export a..md", start_request(json::array(), report("a..md")),
         "Nom de fichier export invalide."},
        {"export R.MD", start_request(json::array(), report("R.MD")),
         "Nom de fichier export invalide."},
        {"export a/b.md", start_request(json::array(), report("a/b.md")),
         "Nom de fichier export invalide."},
        {"export a\\b.md", start_request(json::array(), report("a\\b.md")),
         "Nom de fichier export invalide."},
        {"export 120 bytes", start_request(json::array(), report(std::string(117, 'r') + ".md")),
         ""},
        {"export 121 bytes", start_request(json::array(), report(std::string(118, 'r') + ".md")),
         "Nom de fichier export invalide."},
        {"export format",
         start_request(json::array(), report("r.md", "x", "downloads", "Markdown")),
         "Seul l'export Markdown est autorise en v0."},
        {"export destination", start_request(json::array(), report("r.md", "x", "Downloads")),
         "Destination export non autorisee."},
        {"export app_data", start_request(json::array(), report("r.md", "x", " app_data ")), ""},
        {"content 2097152",
         start_request(json::array(), report("r.md", std::string(2'097'152, ' '))), ""},
        {"content 2097153",
         start_request(json::array(), report("r.md", std::string(2'097'153, 'x'))),
         "Contenu export absent ou trop volumineux."},
        {"content empty", start_request(json::array(), report("r.md", "")),
         "Contenu export absent ou trop volumineux."},
    };
    for (const auto& row : rows) {
        auto checked = check(row.request);
        if (row.error.empty()) {
            // The streamed error text is evaluated only when the expectation fails, so error() is
            // not called on a result that holds a value.
            EXPECT_TRUE(checked.has_value()) << row.name << ": " << checked.error();
        } else {
            // This has to be an ASSERT, since the next line reads the error and needs a result
            // that failed.
            ASSERT_FALSE(checked.has_value()) << row.name;
            EXPECT_EQ(checked.error(), row.error) << row.name;
        }
    }
}

// Covers what an accepted request turns into: which values are trimmed, which are replaced by
// defaults or limits, and which are kept as they came.
TEST(LaneStartChecks, CheckedScopeKeepsTrimmedValuesDefaultsAndTheReportDigest) {
    json entry = model("  Qwen3:8B ", " Ollama-WSL ", true);
    // The two timeouts lie on either side of the range and the third entry has none, so the lower
    // limit, the upper limit and the default are seen in one request: 0 becomes 5, 1000 becomes
    // 180 and absent becomes 45.
    entry["benchmark_timeout_seconds"] = 0;
    json late = model("mistral:7b", "native");
    late["benchmark_timeout_seconds"] = 1000;
    // The runtimes are aliases with mixed case and spaces. " Ollama-WSL " must end up as wsl and
    // "linux" as native, which the map keys below confirm.
    auto checked = check(start_request(json::array({entry, late, model("phi3", "linux")}),
                                       report(" r.md ", " contenu ", " app_data ")));
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(checked->client_id, "codex-windows");
    EXPECT_EQ(checked->client_label, "Codex");
    EXPECT_EQ(checked->ttl_seconds, 900u);
    const auto& models = checked->allowed_models;
    ASSERT_EQ(models.size(), 3u);
    // The key is lowered and carries the normalized runtime, but the stored name is only trimmed.
    // A missing key would make at() throw and fail the test.
    EXPECT_EQ(models.at("qwen3:8b::wsl").model, "Qwen3:8B") << "case kept, key lowered";
    EXPECT_TRUE(models.at("qwen3:8b::wsl").installed);
    EXPECT_EQ(models.at("qwen3:8b::wsl").benchmark_timeout_seconds, 5u);
    EXPECT_EQ(models.at("mistral:7b::native").benchmark_timeout_seconds, 180u);
    EXPECT_EQ(models.at("phi3::native").benchmark_timeout_seconds, 45u);
    ASSERT_TRUE(checked->export_snapshot.has_value());
    EXPECT_EQ(checked->export_snapshot->filename, "r.md");
    EXPECT_EQ(checked->export_snapshot->destination, "app_data");
    EXPECT_EQ(checked->export_snapshot->content, " contenu ") << "content is never trimmed";
    // The digest covers the content with its outer spaces, so trimming it anywhere on the way
    // would change the value.
    EXPECT_EQ(checked->export_snapshot->content_sha256, sha256_hex(" contenu "));

    // The label is cut at 100 characters, not bytes.
    json long_label = start_request();
    // The letter takes two bytes in UTF-8, so 120 of them are 240 bytes. A cut at 100 characters
    // leaves 200 bytes; a cut at 100 bytes would leave 50 letters.
    std::string label;
    for (int i = 0; i < 120; ++i)
        label += "é";
    long_label["client"]["label"] = label;
    auto cut = check(long_label);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->client_label.size(), 200u);
}

// Checks the text against the lifetime after adjustment, since the user must be shown the time the
// lane will really get.
TEST(LaneStartChecks, ConsentTextCountsMinutesUpAndNamesTheScope) {
    struct Row {
        json ttl;
        std::uint64_t effective;
        std::string minutes;
    };
    // The cases sit around the limits and the rounding: 59 is raised to 60 seconds and reads as 1
    // minute, 61 is kept and reads as 2, and 5000 is lowered to 1800 and reads as 30.
    const std::vector<Row> rows = {
        {nullptr, 900, "15"}, {0, 60, "1"},       {59, 60, "1"},
        {61, 61, "2"},        {1800, 1800, "30"}, {5000, 1800, "30"},
    };
    for (const auto& row : rows) {
        auto checked = check(start_request(json::array(), nullptr, row.ttl));
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(checked->ttl_seconds, row.effective) << row.ttl;
        EXPECT_TRUE(build_lane_consent_text(*checked).message.starts_with(
            "Autoriser Codex a preparer des demandes locales pendant " + row.minutes +
            " minutes ?\n"))
            << row.ttl;
    }

    auto one = check(start_request(json::array({model("qwen3:8b", "native")}), report("r.md")));
    ASSERT_TRUE(one.has_value());
    const ConfirmDialog dialog = build_lane_consent_text(*one);
    EXPECT_EQ(dialog.title, "Ouvrir la voie d'action MCP");
    EXPECT_EQ(dialog.confirm_label, "Ouvrir la voie");
    EXPECT_EQ(dialog.cancel_label, "Annuler");
    // The whole message is compared, so any change to the wording, line breaks or number of tools
    // named in the consent has to be made here as well.
    EXPECT_EQ(dialog.message,
              "Autoriser Codex a preparer des demandes locales pendant 15 minutes ?\n"
              "\n"
              "Perimetre fige : 1 modele et un rapport fige.\n"
              "5 outils MCP peuvent uniquement preparer, lire ou annuler une demande.\n"
              "Aucun outil MCP ne peut approuver ni executer une action.\n"
              "Chaque action exige ensuite une autorisation native puis une confirmation native "
              "d'execution.\n"
              "\n"
              "Aucun port ne sera ouvert avant votre confirmation dans cette boite de dialogue "
              "systeme.");
    // Together with the single model above, these counts cover the plural: only 1 goes without the
    // s, and 0 takes it.
    for (std::size_t count : {0u, 2u}) {
        auto scope = check(start_request(many_models(count)));
        ASSERT_TRUE(scope.has_value());
        EXPECT_NE(build_lane_consent_text(*scope).message.find(
                      "Perimetre fige : " + std::to_string(count) + " modeles et aucun rapport."),
                  std::string::npos);
    }
}

// Both forms of every input type decode; faults keep the framework's texts.
TEST(LaneStartChecks, ObjectAndArrayFormsDecode) {
    // Every level uses the array form, so each value is known by its place alone. In the model
    // entry 4.5 is the download size, null leaves the upper size absent, 9 is the free space and
    // 60 the timeout.
    const json positional =
        json::array({"kelvanor.local_action_lane_start.v0", json::array({"codex", "Codex"}),
                     json::array({json::array({"qwen3:8b", "native", true, 4.5, nullptr, 9, 60})}),
                     json::array({"markdown", "r.md", "downloads", "x"}), 120});
    auto checked = check(positional);
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_EQ(checked->ttl_seconds, 120u);
    // The 9 was written as an integer, so this also shows that whole numbers are accepted where a
    // double is declared.
    EXPECT_EQ(checked->allowed_models.at("qwen3:8b::native").required_free_gb, 9.0);
    EXPECT_TRUE(checked->export_snapshot.has_value());

    json missing_installed = start_request(json::array({{{"model", "a"}, {"runtime", "native"}}}));
    // A negative lifetime is a decoding error; it does not reach the clamp that would raise a
    // small value to 60.
    json negative_ttl = start_request(json::array(), nullptr, -5);
    json short_client = start_request();
    // An array must have exactly as many elements as the type has fields, so a client without a
    // label is refused for its length and not for a missing field.
    short_client["client"] = json::array({"codex"});
    json extra_member = start_request();
    extra_member["unknown"] = true;
    // Faults in nested values, such as the model entry and the client, come out with the inner
    // text alone and without a path to the place where they occurred.
    const std::vector<std::pair<json, std::string>> rows = {
        {missing_installed, "missing field `installed`"},
        {negative_ttl, "invalid value: integer `-5`, expected u64"},
        {short_client, "invalid length 1, expected struct ActionLaneClient with 2 elements"},
        {json::array({"kelvanor.local_action_lane_start.v0"}),
         "invalid length 1, expected struct StartLocalActionLaneRequest with 5 elements"},
    };
    for (const auto& [value, error] : rows) {
        // Calls the decoder directly and not through check(), so these errors are proven to come
        // from decoding.
        auto decoded = StartLocalActionLaneRequest::from_value(value);
        ASSERT_FALSE(decoded.has_value()) << value.dump();
        EXPECT_EQ(decoded.error(), error);
    }
    EXPECT_TRUE(check(extra_member).has_value()) << "unknown members are ignored";
}

} // namespace
} // namespace kelvanor
