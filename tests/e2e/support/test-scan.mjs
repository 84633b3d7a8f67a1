// The scan the recording fake of the shell answers in page tests: a Linux
// machine with native Ollama, 32 GB of RAM and a 12 GB GPU, holding the
// given installed models.
export function testScan(installedModels = []) {
  return {
    name: "Poste test",
    machine_key: "machine-test",
    os_name: "Debian GNU/Linux",
    cpu_name: "Test CPU",
    ram_gb: 32,
    vram_gb: 12,
    gpu_name: "Test GPU",
    storage_free_gb: 300,
    runtimes: { ollama: { installed: true, version: "0.9" }, ollama_wsl: { installed: false }, wsl: { installed: false } },
    installed_models: installedModels,
    raw_scan: {},
  };
}
