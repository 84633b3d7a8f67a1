#include "machine/machine_scan_collect.hpp"

#include "machine/gpu_classification.hpp"
#include "machine/gpu_probe.hpp"
#include "machine/machine_identity.hpp"
#include "machine/memory_board_probes.hpp"
#include "machine/runtime_detection.hpp"
#include "platform/linux/system_facts.hpp"

namespace kelvanor {

MachineScan collect_machine_scan(const ProbeEnv& env) {
    const SystemFacts facts = read_system_facts(env);
    const std::uint32_t ram_gb = bytes_to_gib(facts.total_memory_bytes);
    const MemoryProbe memory = collect_memory_probe(env, ram_gb);
    const MotherboardProbe board = collect_motherboard_probe(env);
    const GpuProbe gpu = probe_gpu(env);
    RuntimeDetection runtimes = collect_runtimes(env);

    MachineScan scan;
    scan.os_name = facts.os_name;
    scan.os_version = facts.os_version;
    scan.cpu_name = facts.cpu_name;
    scan.cpu_cores = facts.cpu_cores;
    scan.ram_gb = ram_gb;
    scan.gpu_name = gpu.name;
    scan.gpu_vendor = gpu.vendor;
    scan.gpu_category = gpu.category;
    scan.vram_gb = gpu.vram_gb;
    scan.name = machine_display_name(scan.cpu_name, scan.gpu_name);
    scan.machine_key = machine_key(
        {scan.os_name, scan.os_version, scan.cpu_name, scan.gpu_name, ram_gb, scan.vram_gb});
    scan.source = std::string(kDesktopScanSource);
    scan.unified_memory = unified_memory(scan.cpu_name, scan.gpu_name, ram_gb, scan.vram_gb);
    if (auto free = root_free_bytes(env))
        scan.storage_free_gb = bytes_to_gib(*free);
    scan.runtimes = std::move(runtimes.runtimes);
    scan.installed_models = std::move(runtimes.native_models);
    scan.installed_models.insert(scan.installed_models.end(), runtimes.wsl_models.begin(),
                                 runtimes.wsl_models.end());
    scan.raw_scan = json{{"gpu_probe", gpu_probe_to_value(gpu)},
                         {"memory_probe", memory_probe_to_value(memory)},
                         {"motherboard_probe", motherboard_probe_to_value(board)},
                         {"app_version", kAppVersion}};
    return scan;
}

} // namespace kelvanor
