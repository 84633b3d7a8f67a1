#include "machine/machine_scan_collect.hpp"

#include "platform/linux/system_facts.hpp"
#include "support/temp_app_dir.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNvidiaCsv =
    "NVIDIA GeForce RTX 3060, 12288, 1024, 550.54.14, P8, 45, 3, 15.61, 170.00, 16, 16, 1, 4";

// A fixture machine: proc and etc files under a private root, fake tools
// (small sh scripts) alone on the search path. Probes run with that search
// path, so the scripts name other programs by absolute path.
class ScanFixture {
  public:
    ScanFixture() {
        env.root = dir.root() / "root";
        env.search_path = (dir.root() / "bin").string();
        env.limit = std::chrono::milliseconds(2000);
        fs::create_directories(dir.root() / "bin");
        file("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
        file("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
        file("proc/cpuinfo", "processor\t: 0\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n"
                             "processor\t: 1\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n");
        file("proc/meminfo", "MemTotal:       33554432 kB\n");
    }
    void file(const std::string& relative, const std::string& content) {
        test::write_text_file(env.root / relative, content);
    }
    void tool(const std::string& name, const std::string& script) {
        const auto path = dir.root() / "bin" / name;
        test::write_text_file(path, "#!/bin/sh\n" + script);
        fs::permissions(path, fs::perms::owner_all);
    }
    void amd_adapter() {
        const std::string d = "sys/bus/pci/devices/0000:03:00.0/";
        file(d + "class", "0x030000\n");
        file(d + "vendor", "0x1002\n");
        file(d + "device", "0x744c\n");
        file(d + "mem_info_vram_total", "25769803776\n");
    }
    test::TempAppDir dir;
    ProbeEnv env;
};

struct ToolCase {
    std::string label;
    std::map<std::string, std::string> tools; // name -> sh script body
    bool amd_adapter = false;
    std::chrono::milliseconds limit{2000};
    std::function<void(const MachineScan&, const json& gpu)> check;
};

TEST(CollectMachineScan, FakeToolTable) {
    const std::string nvidia_query =
        "case \"$1\" in --query-gpu=*) echo '" + std::string(kNvidiaCsv) +
        "';; -q) printf 'GPU 0\\n    Resizable BAR : Enabled\\n';; "
        "'') echo '| NVIDIA-SMI 550.54 Driver Version: 550.54 CUDA Version: 12.4 |';; "
        "*) exit 9;; esac\n";
    const std::vector<ToolCase> cases{
        {"nothing at all",
         {},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json& gpu) {
             EXPECT_EQ(gpu["source"], "not_detected");
             EXPECT_EQ(gpu["category"], "unknown");
             EXPECT_FALSE(s.gpu_name);
             EXPECT_EQ(s.gpu_category, "unknown");
             EXPECT_EQ(s.name, "AMD Ryzen 7 5800X 8-Core Processor");
             EXPECT_EQ(s.runtimes["ollama"]["installed"], false);
             EXPECT_EQ(s.runtimes["ollama"]["running"], nullptr);
             EXPECT_EQ(s.runtimes["docker"]["installed"], false);
             EXPECT_EQ(s.runtimes["llama_cpp"]["version"], nullptr);
             EXPECT_EQ(s.runtimes["wsl"]["state"], "wsl_missing");
             EXPECT_TRUE(s.installed_models.empty());
         }},
        {"nvidia-smi csv, plain and -q, vulkaninfo",
         {{"nvidia-smi", nvidia_query},
          {"vulkaninfo", "[ \"$1\" = --summary ] && echo 'Vulkan Instance Version: 1.3.239'\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json& gpu) {
             EXPECT_EQ(s.gpu_name, "NVIDIA GeForce RTX 3060");
             EXPECT_EQ(s.gpu_vendor, "NVIDIA");
             EXPECT_EQ(s.gpu_category, "entry-local-ai");
             EXPECT_EQ(s.vram_gb, 12u);
             EXPECT_EQ(gpu["cuda_version"], "12.4");
             EXPECT_EQ(gpu["rebar_status"], "enabled");
             EXPECT_EQ(gpu["vulkan_version"], "1.3.239");
             EXPECT_EQ(gpu["temperature_c"], 45.0);
             EXPECT_EQ(gpu["source"], "nvidia-smi");
             EXPECT_EQ(s.name, "AMD Ryzen 7 5800X 8-Core Processor / NVIDIA GeForce RTX 3060");
         }},
        {"nvidia-smi exits 3",
         {{"nvidia-smi", "echo 'NVIDIA GeForce RTX 3060, 12288'\nexit 3\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json& gpu) {
             EXPECT_FALSE(s.gpu_name);
             EXPECT_EQ(gpu["source"], "not_detected");
         }},
        {"nvidia-smi hangs past its limit",
         {{"nvidia-smi", "echo 'NVIDIA GeForce RTX 3060, 12288'\nexec /usr/bin/sleep 30\n"}},
         false,
         std::chrono::milliseconds(400),
         [](const MachineScan& s, const json& gpu) {
             EXPECT_FALSE(s.gpu_name);
             EXPECT_EQ(gpu["source"], "not_detected");
         }},
        {"nvidia-smi prints 3 MiB",
         {{"nvidia-smi",
           "/usr/bin/yes 'NVIDIA GeForce RTX 3060, 12288, 1' | /usr/bin/head -c 3145728\n"}},
         false,
         std::chrono::milliseconds(5000),
         [](const MachineScan& s, const json&) {
             // The runner keeps the first MiB; the first line still reads.
             EXPECT_EQ(s.gpu_name, "NVIDIA GeForce RTX 3060");
             EXPECT_EQ(s.vram_gb, 12u);
         }},
        {"AMD adapter, rocminfo absent, rocm-smi answers",
         {{"rocm-smi", "[ \"$1\" = --showdriverversion ] && echo 'Driver version: 6.3.6'\n"},
          {"vulkaninfo", "echo 'Vulkan Instance Version: 1.3.2'\n"}},
         true,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json& gpu) {
             EXPECT_EQ(s.gpu_vendor, "AMD");
             EXPECT_EQ(s.vram_gb, 24u);
             EXPECT_EQ(gpu["rocm_version"], "6.3.6");
             EXPECT_EQ(gpu["vulkan_version"], "1.3.2");
             EXPECT_EQ(gpu["source"], "powershell-win32-videocontroller");
         }},
        {"ollama list with several models, docker",
         {{"ollama", "case \"$1\" in --version) echo 'ollama version is 0.5.7';; "
                     "list) printf 'NAME ID SIZE MODIFIED\\nllama3:8b a 4.7 GB 2 days ago\\n"
                     "nomic-embed-text:latest b 274 MB now\\n';; esac\n"},
          {"docker", "echo 'Docker version 27.0.3, build 7d4bcd8'\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["ollama"]["installed"], true);
             EXPECT_EQ(s.runtimes["ollama"]["running"], true);
             EXPECT_EQ(s.runtimes["ollama"]["version"], "ollama version is 0.5.7");
             EXPECT_EQ(s.runtimes["wsl"]["state"], "windows_native");
             ASSERT_EQ(s.installed_models.size(), 2u);
             EXPECT_EQ(s.installed_models[0].model_tag, "8b");
             EXPECT_EQ(s.installed_models[1].runtime, "ollama");
             EXPECT_EQ(s.runtimes["docker"]["version"], "Docker version 27.0.3, build 7d4bcd8");
         }},
        {"ollama installed, its server stopped",
         {{"ollama", "if [ \"$1\" = --version ]; then\n"
                     "echo 'Warning: could not connect to a running Ollama instance'\n"
                     "echo 'Warning: client version is 0.6.5'; exit 0; fi\n"
                     "echo 'Error: could not connect to ollama app, is it running?' >&2\n"
                     "exit 1\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["ollama"]["installed"], true);
             EXPECT_EQ(s.runtimes["ollama"]["running"], false);
             EXPECT_TRUE(s.installed_models.empty());
         }},
        {"ollama installed, every command failing",
         {{"ollama", "exit 1\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["ollama"]["installed"], true);
             EXPECT_EQ(s.runtimes["ollama"]["running"], false);
             EXPECT_EQ(s.runtimes["ollama"]["version"], nullptr);
         }},
        {"ollama list header only, --version fails",
         {{"ollama", "[ \"$1\" = list ] || exit 1\necho 'NAME ID SIZE MODIFIED'\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["ollama"]["installed"], true);
             EXPECT_EQ(s.runtimes["ollama"]["version"], nullptr);
             EXPECT_TRUE(s.installed_models.empty());
         }},
        {"ollama list garbage",
         {{"ollama", "[ \"$1\" = list ] && printf '\\377\\376\\375' || echo 0.5\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["ollama"]["installed"], true);
             EXPECT_TRUE(s.installed_models.empty());
         }},
        {"llama-cli missing, llama answers",
         {{"llama", "echo 'version: 4000 (abc)'\n"}},
         false,
         std::chrono::milliseconds(2000),
         [](const MachineScan& s, const json&) {
             EXPECT_EQ(s.runtimes["llama_cpp"]["installed"], true);
             EXPECT_EQ(s.runtimes["llama_cpp"]["version"], "version: 4000 (abc)");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScanFixture fixture;
        fixture.env.limit = c.limit;
        for (const auto& [name, script] : c.tools)
            fixture.tool(name, script);
        if (c.amd_adapter)
            fixture.amd_adapter();
        const MachineScan scan = collect_machine_scan(fixture.env);
        // The record is always complete.
        EXPECT_EQ(scan.source, kDesktopScanSource);
        EXPECT_EQ(scan.os_name, "Linux");
        EXPECT_EQ(scan.os_version, "Debian GNU/Linux 12 (6.1.0-18-amd64)");
        EXPECT_EQ(scan.cpu_cores, 2u);
        EXPECT_EQ(scan.ram_gb, 32u);
        EXPECT_EQ(scan.machine_key.substr(0, 6), "local-");
        EXPECT_EQ(scan.machine_key.size(), 22u);
        EXPECT_TRUE(scan.storage_free_gb.has_value());
        EXPECT_EQ(scan.raw_scan["app_version"], "0.1.2");
        EXPECT_EQ(scan.raw_scan["memory_probe"]["confidence"], "capacity_only");
        EXPECT_EQ(scan.raw_scan["memory_probe"]["total_gb"], 32);
        EXPECT_EQ(scan.raw_scan["motherboard_probe"]["source"], "not_detected");
        EXPECT_EQ(scan.runtimes["wsl"]["applicable"], false);
        EXPECT_EQ(scan.runtimes["ollama_wsl"]["installed"], false);
        auto back = machine_scan_from_json_text(serialize_machine_scan(scan));
        ASSERT_TRUE(back) << back.error();
        c.check(scan, scan.raw_scan["gpu_probe"]);
    }
}

TEST(CollectMachineScan, SameFactsGiveTheSameKey) {
    ScanFixture first;
    ScanFixture second;
    EXPECT_EQ(collect_machine_scan(first.env).machine_key,
              collect_machine_scan(second.env).machine_key);
    second.file("proc/meminfo", "MemTotal: 16777216 kB\n");
    EXPECT_NE(collect_machine_scan(first.env).machine_key,
              collect_machine_scan(second.env).machine_key);
}

std::string read_all(const char* path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CollectMachineScan, RealMachineAgreesWithProc) {
    const MachineScan scan = collect_machine_scan(ProbeEnv::from_process());
    EXPECT_EQ(scan.cpu_cores, logical_processors_from_cpuinfo(read_all("/proc/cpuinfo")));
    // MemTotal is in KiB: whole GiB, halves up.
    const std::uint64_t kib = total_memory_from_meminfo(read_all("/proc/meminfo")) / 1024;
    EXPECT_EQ(scan.ram_gb, (kib + 524288) / 1048576);
    EXPECT_EQ(scan.os_name, "Linux");
    EXPECT_TRUE(scan.os_version.has_value());
    EXPECT_GT(*scan.cpu_cores, 0u);
    EXPECT_TRUE(machine_scan_from_json_text(serialize_machine_scan(scan)).has_value());
}

} // namespace
} // namespace kelvanor
