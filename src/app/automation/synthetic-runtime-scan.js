// @ts-check
// Scans of machines the page never saw, built from a base scan for scripted
// inspection of the runtime-and-driver reading. Pure: the base is copied,
// never changed, and every field the reading looks at is set afresh so
// nothing of the base machine's GPU leaks into the made-up one.

/**
 * @typedef {{
 *   name?: string, osName?: string, ramGb?: number, gpuName?: string, vendor?: string,
 *   category?: string, vramGb?: number | null, unified?: boolean, wslGpuBridge?: string,
 *   probeSource?: string, driverVersion?: string, cudaVersion?: string, rocmVersion?: string,
 *   vulkanVersion?: string, kernelDriver?: string,
 * }} SyntheticScanOptions
 */

export const DEFAULT_SYNTHETIC_NAME = "Machine runtime test";
const DRIVER_DATE = "2026-06-15";

/** @param {string | undefined} name */
export function syntheticMachineKey(name) {
  const slug = String(name || "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-");
  return `runtime-${slug || "test"}`;
}

/** @param {{ unified: boolean, probeSource: string, vramGb: number | null }} facts */
export function syntheticVramConfidence({ unified, probeSource, vramGb }) {
  if (unified) return "unified_memory_not_dedicated_vram";
  if (probeSource === "nvidia-smi") return "measured_nvidia_smi";
  if (typeof vramGb === "number" && vramGb > 0) return "estimated_win32_adapter_ram";
  return "unknown";
}

const orNull = (value) => (value ? value : null);

/**
 * @param {any} base
 * @param {SyntheticScanOptions} options
 */
export function syntheticRuntimeScan(base, options = {}) {
  const scan = JSON.parse(JSON.stringify(base));
  const name = options.name || DEFAULT_SYNTHETIC_NAME;
  const ramGb = options.ramGb ?? 64;
  const gpuName = orNull(options.gpuName);
  const vendor = orNull(options.vendor);
  const category = options.category || "unknown";
  const vramGb = options.vramGb ?? null;
  const unified = Boolean(options.unified);
  const bridge = options.wslGpuBridge || "unknown";
  const probeSource = options.probeSource || "powershell-win32-videocontroller";
  const driverVersion = orNull(options.driverVersion);
  Object.assign(scan, {
    name,
    // Without a name the key says "test", whatever the default display name.
    machine_key: syntheticMachineKey(options.name),
    os_name: options.osName || "Windows 11",
    os_version: "test",
    ram_gb: ramGb,
    gpu_name: gpuName,
    gpu_vendor: vendor,
    gpu_category: category,
    vram_gb: vramGb,
    unified_memory: unified,
  });
  scan.runtimes = scan.runtimes || {};
  scan.runtimes.wsl = { ...(scan.runtimes.wsl || {}), gpu_bridge: bridge, gpu_bridge_source: bridge === "unknown" ? "" : "wsl_dev_dxg" };
  scan.raw_scan = scan.raw_scan || {};
  scan.raw_scan.memory_probe = { ...(scan.raw_scan.memory_probe || {}), total_gb: ramGb };
  scan.raw_scan.gpu_probe = {
    name: gpuName,
    vendor,
    category,
    vram_gb: vramGb,
    source: probeSource,
    vram_confidence: syntheticVramConfidence({ unified, probeSource, vramGb }),
    driver_version: driverVersion,
    driver_date: driverVersion ? DRIVER_DATE : null,
    driver_provider: vendor,
    pnp_device_id: vendor ? `PCI\\VEN_${vendor.toUpperCase()}` : null,
    cuda_version: orNull(options.cudaVersion),
    rocm_version: orNull(options.rocmVersion),
    vulkan_version: orNull(options.vulkanVersion),
    kernel_driver: orNull(options.kernelDriver),
  };
  return scan;
}
