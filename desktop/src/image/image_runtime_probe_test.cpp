/*
 * Runs the probe over HTTP against a scripted fake server and checks the JSON it produces, then
 * calls the field parsers and the request decoder directly on hand-built values. Where a reply is
 * needed, it is scripted before the probe is called, because the call sends its GET and returns
 * only with the outcome. Two kinds of outcome are kept apart: a runtime that is not recognised
 * still gives a successful result carrying a failure class, while port 0 or an oversized body
 * gives an error.
 */
#include "image/image_runtime_probe.hpp"

#include "fakes/fake_comfyui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::ComfyReply;
using test::FakeComfyUI;

// Goes through the serialized text, so the checks cover what a consumer of the document receives
// rather than the C++ fields.
json probe_document(const ComfyuiRuntimeProbe& probe) {
    return json::parse(serialize_comfyui_runtime_probe(probe));
}

TEST(ComfyRuntimeProbe, DetectedRuntimeKeepsOnlyTheListedFacts) {
    FakeComfyUI comfy;
    comfy.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
    const auto probe = probe_comfyui_system_stats(static_cast<std::uint16_t>(comfy.port()));
    ASSERT_TRUE(probe) << probe.error();
    const std::string text = serialize_comfyui_runtime_probe(*probe);
    EXPECT_EQ(text.find("secret-token"), std::string::npos) << "the command line is never copied";
    const json doc = json::parse(text);
    EXPECT_EQ(doc["status"], "detected");
    EXPECT_EQ(doc["summary"], "Version 0.3.50 observée sur cuda:0 NVIDIA GeForce RTX 4080 SUPER : "
                              "cudaMallocAsync. Aucun workflow, modèle ou fichier n'a été lu.");
    EXPECT_EQ(doc["runtime"], json::parse(R"({"comfyui_version":"0.3.50","os_family":"other",
        "python_version":"3.12.7","pytorch_version":"2.7.1+cu128","embedded_python":false})"));
    EXPECT_EQ(doc["devices"][0]["vram_total_bytes"], 17171480576u);
    EXPECT_EQ(doc["response"]["http_status"], 200);
    EXPECT_EQ(doc["response"]["failure_class"], nullptr);
    // The count is the body's own length, without the HTTP headers.
    EXPECT_EQ(doc["response"]["bytes_read"], test::comfy_system_stats_body().size());
    EXPECT_EQ(doc["evidence"]["runtime_observed"], true);
    EXPECT_EQ(doc["endpoint"]["port"], comfy.port());
    // Field order of the document.
    EXPECT_TRUE(text.starts_with(
        R"({"schema_version":"kelvanor.comfyui_runtime_probe.v1","status":"detected","title":"Runtime ComfyUI local","headline":"ComfyUI répond en local","summary":)"));

    // Exactly one request per probe: a retry or an extra GET would show up here.
    const auto requests = comfy.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].headers.find("Accept")->second, "application/json");
    EXPECT_TRUE(requests[0].body.empty());
    const auto identity = comfyui_runtime_identity(*probe);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device_type, "cuda");
}

TEST(ComfyRuntimeProbe, NotDetectedClasses) {
    FakeComfyUI comfy;
    // This server's port appears only in the Location of the 302 case, so a single request
    // recorded here would mean the redirect was followed.
    FakeComfyUI target;
    // 1 + 131070 + 1 = 131072 bytes, exactly kComfyProbeBodyBytes: the cap is inclusive. The body
    // is read and parsed as an empty array, so it ends as "unrecognized_response" and not as the
    // size error.
    const std::string big_json = "[" + std::string(131070, ' ') + "]";
    // A 302 or 404 keeps its status but reports 0 bytes, even where the reply has a body, as "{}"
    // does for the 404. The "late" reply waits 3 s, beyond the 2.5 s allowed in all, so it has
    // neither status nor bytes.
    const struct {
        const char* name;
        ComfyReply reply;
        const char* failure;
        std::optional<long> status;
        bool body_counted;
    } cases[] = {
        {"302",
         {302,
          "",
          "text/plain",
          {},
          false,
          {},
          {{"Location", "http://127.0.0.1:" + std::to_string(target.port()) + "/x"}}},
         "redirect_refused",
         302,
         false},
        {"404", {404, "{}"}, "http_status_not_success", 404, false},
        {"bad json", {200, "{nope", "text/html"}, "invalid_json", 200, true},
        {"array", {200, "[]"}, "unrecognized_response", 200, true},
        {"no system", {200, R"({"devices":[]})"}, "unrecognized_response", 200, true},
        {"exactly 128 KiB", {200, big_json}, "unrecognized_response", 200, true},
        {"slash version",
         {200, R"({"system":{"comfyui_version":"0.3/50"},"devices":[]})"},
         "unrecognized_response",
         200,
         true},
        {"colon version",
         {200, R"({"system":{"comfyui_version":"v:1"},"devices":[]})"},
         "unrecognized_response",
         200,
         true},
        {"late", {200, "{}", "application/json", 3s}, "timeout", std::nullopt, false},
    };
    for (const auto& c : cases) {
        comfy.script("GET", "/system_stats", c.reply);
        const auto probe = probe_comfyui_system_stats(static_cast<std::uint16_t>(comfy.port()));
        ASSERT_TRUE(probe) << c.name << ": " << probe.error();
        const json doc = probe_document(*probe);
        EXPECT_EQ(doc["status"], "not_detected") << c.name;
        EXPECT_EQ(doc["response"]["failure_class"], c.failure) << c.name;
        // A default-constructed json is null, which is how the document writes an absent status.
        EXPECT_EQ(doc["response"]["http_status"], c.status ? json(*c.status) : json()) << c.name;
        EXPECT_EQ(doc["response"]["bytes_read"], c.body_counted ? c.reply.body.size() : 0u)
            << c.name;
        EXPECT_EQ(doc["runtime"], nullptr) << c.name;
        EXPECT_EQ(doc["devices"], json::array()) << c.name;
        EXPECT_EQ(doc["evidence"]["runtime_observed"], false) << c.name;
    }
    EXPECT_TRUE(target.requests().empty()) << "a redirect target is never contacted";

    // Nothing listens on this port. The refused connection is still a successful call whose
    // document names the class.
    const auto closed =
        probe_comfyui_system_stats(static_cast<std::uint16_t>(test::unused_loopback_port()));
    ASSERT_TRUE(closed);
    EXPECT_EQ(probe_document(*closed)["response"]["failure_class"], "connection_refused");
}

// Cases where the call itself fails and there is no document to inspect, only the error text.
TEST(ComfyRuntimeProbe, CommandFailures) {
    FakeComfyUI comfy;
    const auto port = static_cast<std::uint16_t>(comfy.port());
    // 0 fits the integer type and passes request decoding, so the probe has to refuse it.
    EXPECT_EQ(probe_comfyui_system_stats(0).error(),
              "Le port ComfyUI doit être compris entre 1 et 65535.");
    // The declared length is one byte over the cap of 131072 while the body holds only 1000, so
    // the refusal can come only from the declared length.
    ComfyReply declared{200, std::string(1000, ' ')};
    declared.declared_length = 131073;
    comfy.script("GET", "/system_stats", declared);
    EXPECT_EQ(probe_comfyui_system_stats(port).error(),
              "Réponse ComfyUI refusée : taille supérieure à 128 Kio.");
    // A chunked reply announces no total length. The cap therefore has to hold while the 140002
    // bytes are being read.
    ComfyReply chunked{200, "[" + std::string(140000, ' ') + "]"};
    chunked.chunked = true;
    comfy.script("GET", "/system_stats", chunked);
    EXPECT_EQ(probe_comfyui_system_stats(port).error(),
              "Réponse ComfyUI refusée : taille supérieure à 128 Kio.");
}

TEST(ComfyRuntimeProbe, DeadProxyVariablesAreIgnored) {
    FakeComfyUI comfy;
    comfy.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
    // The proxy address points to a port where nothing listens, so a probe that went through it
    // could not detect the runtime.
    const auto dead = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    ::setenv("http_proxy", dead.c_str(), 1);
    ::setenv("HTTP_PROXY", dead.c_str(), 1);
    ::setenv("NO_PROXY", "", 1);
    // The variables belong to the whole process and a failing ASSERT_TRUE leaves the test at once,
    // so they are unset before the result is checked.
    const auto probe = probe_comfyui_system_stats(static_cast<std::uint16_t>(comfy.port()));
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("NO_PROXY");
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->detected());
}

TEST(ComfyRuntimeProbe, FieldRules) {
    // Leading blanks are skipped and the token ends at the next blank. A forbidden character
    // rejects the value instead of shortening it: "1:2" gives nothing, not "1". Length alone is
    // cut, 70 digits to 64.
    const struct {
        json value;
        std::optional<std::string> version;
    } versions[] = {
        {"0.3.50 (build)", "0.3.50"},
        {"  3.12.7 main", "3.12.7"},
        {"2.7.1+cu128", "2.7.1+cu128"},
        {"a/b", std::nullopt},
        {"1:2", std::nullopt},
        {"   ", std::nullopt},
        {42, std::nullopt},
        {std::string(70, '7'), std::string(64, '7')},
    };
    for (const auto& v : versions)
        EXPECT_EQ(probe_version_field(v.value, 64), v.version) << v.value.dump();

    // U+0001 and U+0085 are both control characters, one below the space and one above ASCII. Both
    // are dropped and the outer blanks trimmed.
    EXPECT_EQ(probe_text_field(" a\u0001b\u0085c ", 32), "abc");
    EXPECT_EQ(probe_text_field("C:\\x", 32), "");
    EXPECT_EQ(probe_text_field(3, 32), "");

    // The version "1" is what makes the document detected; without it `runtime` would be empty and
    // could not be dereferenced here.
    const auto os_of = [](const char* os) {
        const json stats = {{"system", {{"comfyui_version", "1"}, {"os", os}}},
                            {"devices", json::array()}};
        return parse_comfyui_system_stats(stats, 8188, {}).runtime->os_family;
    };
    EXPECT_EQ(os_of("Windows 11"), "windows");
    EXPECT_EQ(os_of("Darwin"), "macos");
    EXPECT_EQ(os_of("posix"), "other");
    // The slash keeps this from matching, although the text starts with a known family.
    EXPECT_EQ(os_of("linux/gnu"), "other");

    json devices = json::array();
    for (int i = 0; i < 10; ++i)
        devices.push_back({{"name", "gpu" + std::to_string(i)}, {"type", "cuda"}});
    devices[0] = json::object(); // no name, no type: dropped
    // No name, but a type, so the entry is kept under a placeholder name and its type lowercased.
    // Its 2000000000000000 bytes are lowered to the ceiling of 1125899906842624, which is 2^50.
    devices[1] = {{"type", "CUDA"}, {"vram_total", 2000000000000000}};
    // An unlisted type becomes "other" and a fractional size is left absent, while a negative
    // index is kept.
    devices[2] = {{"name", "dml"}, {"type", "DirectML"}, {"vram_total", 1.5}, {"index", -3}};
    const json stats = {{"system", {{"comfyui_version", "1"}}}, {"devices", devices}};
    const auto probe = parse_comfyui_system_stats(stats, 8188, {});
    ASSERT_EQ(probe.devices.size(), 7u); // eight examined, one dropped
    EXPECT_EQ(probe.devices[0].name, "Périphérique non nommé");
    EXPECT_EQ(probe.devices[0].device_type, "cuda");
    EXPECT_EQ(probe.devices[0].vram_total_bytes, 1125899906842624u);
    EXPECT_EQ(probe.devices[1].device_type, "other");
    EXPECT_EQ(probe.devices[1].vram_total_bytes, std::nullopt);
    EXPECT_EQ(probe.devices[1].index, -3);
    // The limit counts entries examined, not entries kept: indexes 0 to 7 are looked at, so
    // dropping the first does not let "gpu8" in.
    EXPECT_EQ(probe.devices.back().name, "gpu7");

    const json empty = {{"system", {{"comfyui_version", "1"}}}, {"devices", json::array()}};
    const auto lone = parse_comfyui_system_stats(empty, 8188, {});
    // Detection rests on the version alone. An empty device list still gives a detected runtime,
    // but no identity, which needs a device.
    EXPECT_TRUE(lone.detected());
    EXPECT_FALSE(comfyui_runtime_identity(lone));
    EXPECT_NE(probe_document(lone)["summary"].get<std::string>().find("périphérique non nommé"),
              std::string::npos);
}

TEST(ComfyRuntimeProbe, RequestDecoding) {
    // Absent and null both decode to no port. 65536 is refused rather than wrapped to 0, and
    // 8188.0 is refused because it is not a JSON integer. 0 is accepted at this stage.
    const struct {
        const char* text;
        bool accepted;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"{}", true, std::nullopt},
        {R"({"port":null})", true, std::nullopt},
        {R"({"port":65535})", true, 65535},
        {R"({"port":0})", true, 0},
        {R"({"port":65536})", false, {}},
        {R"({"port":-1})", false, {}},
        {R"({"port":8188.0})", false, {}},
        {R"({"port":"8188"})", false, {}},
        {"[8188]", false, {}},
    };
    for (const auto& c : cases) {
        const auto request = ImageRuntimeProbeRequest::from_value(json::parse(c.text));
        EXPECT_EQ(request.has_value(), c.accepted) << c.text;
        // A refused request holds no value, so its port must not be read.
        if (request) {
            EXPECT_EQ(request->port, c.port) << c.text;
        }
    }
}

} // namespace
} // namespace kelvanor
