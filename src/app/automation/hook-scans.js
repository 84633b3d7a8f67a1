// @ts-check
// Demo machines that scripted states build on top of the demo scan.
import { demoScan } from "./demo-fixtures.js";

// [reference, size in GB] of a model installed in WSL.
function wslModel([ref, sizeGb]) {
  const [model_name, model_tag] = ref.split(":");
  return { model_name, model_tag, size_gb: sizeGb, runtime: "wsl", source: "ollama-wsl" };
}

// Gives `scan` both Ollama runtimes and a WSL with Ollama ready.
export function withDualRuntimes(scan) {
  scan.runtimes.ollama = { installed: true, version: "ollama windows", source: "ollama-cli" };
  scan.runtimes.ollama_wsl = { installed: true, version: "ollama wsl", source: "ollama-wsl" };
  scan.runtimes.wsl = {
    ...scan.runtimes.wsl,
    installed: true,
    version: "WSL version demo",
    default_distribution: "Ubuntu",
    distributions: ["Ubuntu"],
    ollama_ready: true,
  };
  return scan;
}

// An RTX 4080 SUPER machine with 64 GB, both Ollama runtimes and WSL ready,
// whose models are the given WSL ones.
export function rtx4080WslScan(name, models) {
  const scan = withDualRuntimes(demoScan());
  scan.name = name;
  scan.gpu_name = "NVIDIA GeForce RTX 4080 SUPER";
  scan.gpu_category = "performance";
  scan.vram_gb = 16;
  scan.ram_gb = 64;
  scan.raw_scan.gpu_probe = { ...scan.raw_scan.gpu_probe, name: scan.gpu_name, category: "performance", vram_gb: 16 };
  scan.installed_models = models.map(wslModel);
  return scan;
}
