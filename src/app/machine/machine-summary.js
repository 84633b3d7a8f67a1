// @ts-check
// The short description of the scanned machine that the arena and the
// recommendation runs keep with their results: name, GPU, memory and key.
const DEFAULT_MACHINE_NAME = "Machine IA locale";

// A figure typed or stored as text still counts; anything else reads as 0.
function numberOrZero(value) {
  const parsed = Number(value);
  return typeof value !== "boolean" && value !== null && value !== "" && Number.isFinite(parsed) ? parsed : 0;
}

export function machineSummary(scan) {
  return {
    name: scan?.name || DEFAULT_MACHINE_NAME,
    gpu_name: scan?.gpu_name || "",
    vram_gb: numberOrZero(scan?.vram_gb),
    ram_gb: numberOrZero(scan?.ram_gb),
    machine_key: scan?.machine_key || "",
  };
}
