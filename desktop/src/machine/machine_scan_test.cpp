#include "machine/machine_scan.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

MachineScan full_scan() {
    MachineScan s;
    s.name = "AMD Ryzen 7 / NVIDIA GeForce RTX 3060";
    s.machine_key = "local-0adc943af425d289";
    s.source = std::string(kDesktopScanSource);
    s.os_name = "Linux";
    s.os_version = "Debian GNU/Linux 12 (6.1.0)";
    s.cpu_name = "AMD Ryzen 7";
    s.cpu_cores = 16;
    s.ram_gb = 4294967295u;
    s.gpu_name = "NVIDIA GeForce RTX 3060";
    s.gpu_vendor = "NVIDIA";
    s.gpu_category = "entry-local-ai";
    s.vram_gb = 12;
    s.unified_memory = false;
    s.storage_free_gb = 80;
    s.runtimes = json::parse(R"({"ollama":{"version":"0.5","installed":true},"b":[1,2.0]})");
    s.installed_models = {{"llama3", "8b", 4.7, "ollama", std::nullopt},
                          {"qwen3", std::nullopt, std::nullopt, "ollama-wsl", "Q4"}};
    s.raw_scan = json::parse(R"({"z":{"t":45.0,"n":null},"a":"x\u001fy/é"})");
    return s;
}

MachineScan minimal_scan() {
    MachineScan s;
    s.name = "n";
    s.machine_key = "k";
    s.source = "browser-demo";
    s.runtimes = json::object();
    s.raw_scan = json::object();
    return s;
}

TEST(MachineScanWriting, CompactDeclaredOrderWithNullsAndSortedFreeValues) {
    EXPECT_EQ(serialize_machine_scan(minimal_scan()),
              R"({"name":"n","machine_key":"k","source":"browser-demo","os_name":null,)"
              R"("os_version":null,"cpu_name":null,"cpu_cores":null,"ram_gb":null,)"
              R"("gpu_name":null,"gpu_vendor":null,"gpu_category":null,"vram_gb":null,)"
              R"("unified_memory":false,"storage_free_gb":null,"runtimes":{},)"
              R"("installed_models":[],"raw_scan":{}})");
    const std::string text = serialize_machine_scan(full_scan());
    EXPECT_NE(text.find(R"("runtimes":{"b":[1,2.0],"ollama":{"installed":true,"version":"0.5"}})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("raw_scan":{"a":"x\u001fy/é","z":{"n":null,"t":45.0}}})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("ram_gb":4294967295)"), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
}

TEST(MachineScanWriting, PrettyAtTheWritersDepth) {
    std::string out;
    MachineScan s = minimal_scan();
    s.installed_models = {{"m", std::nullopt, std::nullopt, "ollama", std::nullopt}};
    s.raw_scan = json::parse(R"({"k":[]})");
    serialize_machine_scan_pretty(s, out, 1, "  ");
    EXPECT_EQ(out.substr(0, 14), "{\n    \"name\": ");
    EXPECT_NE(out.find("  \"installed_models\": [\n      {\n        \"model_name\": \"m\",\n"),
              std::string::npos);
    EXPECT_NE(out.find("\"raw_scan\": {\n      \"k\": []\n    }\n  }"), std::string::npos);
    EXPECT_EQ(out.back(), '}');
}

TEST(MachineScanWriting, ValueFormIsSorted) {
    const std::string text = machine_scan_to_value(full_scan()).dump();
    EXPECT_EQ(text.substr(0, 13), R"({"cpu_cores":)");
    EXPECT_NE(text.find(R"("vram_gb":12})"), std::string::npos);
}

TEST(MachineScanReading, RoundTripsEveryForm) {
    const MachineScan s = full_scan();
    auto compact = machine_scan_from_json_text(serialize_machine_scan(s));
    ASSERT_TRUE(compact) << compact.error();
    EXPECT_EQ(*compact, s);
    EXPECT_EQ(serialize_machine_scan(*compact), serialize_machine_scan(s));

    std::string pretty;
    serialize_machine_scan_pretty(s, pretty, 0, "  ");
    auto from_pretty = machine_scan_from_json_text(pretty);
    ASSERT_TRUE(from_pretty) << from_pretty.error();
    EXPECT_EQ(serialize_machine_scan(*from_pretty), serialize_machine_scan(s));

    auto from_value = MachineScan::from_value(machine_scan_to_value(s));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(serialize_machine_scan(*from_value), serialize_machine_scan(s));

    json array = json::array();
    const auto ordered = machine_scan_to_ordered(s);
    for (const auto& [key, value] : ordered.items())
        array.push_back(json(value));
    auto from_array = MachineScan::from_value(array);
    ASSERT_TRUE(from_array) << from_array.error();
    EXPECT_EQ(serialize_machine_scan(*from_array), serialize_machine_scan(s));
}

TEST(MachineScanReading, OptionalKeysMayBeLeftOutAndUnknownKeysDrop) {
    auto r = machine_scan_from_json_text(
        R"({"observed_at_ms":1,"raw_scan":null,"Name":"x","name":"n","machine_key":"k",)"
        R"("source":"","unified_memory":true,"runtimes":[1],"installed_models":[]})");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->raw_scan.is_null());
    EXPECT_TRUE(r->runtimes.is_array());
    EXPECT_FALSE(r->cpu_cores);
    const std::string text = serialize_machine_scan(*r);
    EXPECT_EQ(text.find("observed_at_ms"), std::string::npos);
    EXPECT_NE(text.find(R"("runtimes":[1],"installed_models":[],"raw_scan":null})"),
              std::string::npos);
}

TEST(MachineScanReading, FaultsNameTheKeyOrTheStruct) {
    const json base = json::parse(R"({"name":"n","machine_key":"k","source":"s",)"
                                  R"("unified_memory":false,"runtimes":{},)"
                                  R"("installed_models":[],"raw_scan":{}})");
    struct Case {
        std::string key;
        json value; // null json with erase flag means: remove the key
        bool erase;
        std::string error;
    };
    const std::vector<Case> cases{
        {"installed_models", nullptr, true, "missing field `installed_models`"},
        {"unified_memory", nullptr, true, "missing field `unified_memory`"},
        {"unified_memory", nullptr, false, "invalid type: null, expected a boolean"},
        {"installed_models", nullptr, false, "invalid type: null, expected a sequence"},
        {"name", nullptr, false, "invalid type: null, expected a string"},
        {"ram_gb", json::parse("16.0"), false, "invalid type: floating point `16.0`, expected u32"},
        {"ram_gb", json::parse("1e1"), false, "invalid type: floating point `10.0`, expected u32"},
        {"ram_gb", -1, false, "invalid value: integer `-1`, expected u32"},
        {"ram_gb", 4294967296ull, false, "invalid value: integer `4294967296`, expected u32"},
        {"ram_gb", "16", false, "invalid type: string \"16\", expected u32"},
        {"installed_models", json::parse(R"([{"model_name":"m"}])"), false,
         "missing field `runtime`"},
    };
    for (const auto& c : cases) {
        json doc = base;
        if (c.erase)
            doc.erase(c.key);
        else
            doc[c.key] = c.value;
        auto r = MachineScan::from_value(doc);
        ASSERT_FALSE(r) << c.key << " " << c.value;
        EXPECT_EQ(r.error(), c.error) << c.key << " " << c.value;
    }

    json two_missing = base;
    two_missing.erase("name");
    two_missing.erase("raw_scan");
    EXPECT_EQ(MachineScan::from_value(two_missing).error(), "missing field `name`");

    json ok = base;
    ok["ram_gb"] = 4294967295u;
    EXPECT_EQ(MachineScan::from_value(ok)->ram_gb, 4294967295u);

    for (const char* other : {R"("x")", "3", "true", "null"})
        EXPECT_EQ(MachineScan::from_value(json::parse(other)).error().substr(0, 13),
                  "invalid type:")
            << other;
    EXPECT_NE(MachineScan::from_value(json::parse("3")).error().find("struct MachineScan"),
              std::string::npos);
    EXPECT_EQ(MachineScan::from_value(json::array({1, 2})).error(),
              "invalid length 2, expected struct MachineScan with 17 elements");
    json eighteen = json::array();
    const auto ordered = machine_scan_to_ordered(minimal_scan());
    for (const auto& [key, value] : ordered.items())
        eighteen.push_back(json(value));
    eighteen.push_back(nullptr);
    EXPECT_EQ(MachineScan::from_value(eighteen).error(),
              "invalid length 18, expected fewer elements in array");
}

TEST(MachineScanReading, RepeatedKeyInTextIsRefused) {
    auto r = machine_scan_from_json_text(
        R"({"name":"n","machine_key":"a","machine_key":"b","source":"s","unified_memory":false,)"
        R"("runtimes":{},"installed_models":[],"raw_scan":{}})");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("duplicate field `machine_key`"), std::string::npos);
}

TEST(MachineScanCopy, SharesNothing) {
    const MachineScan original = full_scan();
    MachineScan copy = clone_machine_scan(original);
    copy.runtimes["ollama"]["installed"] = false;
    copy.installed_models.clear();
    EXPECT_EQ(original.runtimes["ollama"]["installed"], true);
    EXPECT_EQ(original.installed_models.size(), 2u);
}

TEST(MachineScanFieldId, ExactKeysOnly) {
    EXPECT_EQ(machine_scan_field_id("name"), 1);
    EXPECT_EQ(machine_scan_field_id("raw_scan"), 17);
    EXPECT_EQ(machine_scan_field_id("Name"), 0);
    EXPECT_EQ(kDesktopScanSource.size(), 19u);
}

} // namespace
} // namespace kelvanor
