// @ts-check
// The words of the usage profile's pack in the prepare panel: the profile
// box's head and its "Plan conseillé" strip, and the "Pack conseillé" card
// with its cells and the buttons that move the pack on. Pure: the pack is
// the recommendation engine's (`usageProfilePack`).
import { TEST_PROFILES } from "../constants.js";

/**
 * @typedef {{ key: string, profile: { label: string, detail: string }, test: string, model: string, installed: boolean,
 *   benchmarked: boolean, context: string, quantization: string, action: { label: string, detail: string } }} UsagePack
 * @typedef {{ label: string, attribute: string, value: string }} PackButton
 */

/** @param {UsagePack} pack */
export function packStateWord(pack) {
  if (pack.model && pack.benchmarked) return "mesuré";
  if (pack.model && pack.installed) return "installé";
  return "à préparer";
}

/** @param {UsagePack} pack */
export function usageProfileHead(pack) {
  return {
    title: `${pack.profile.label} · ${pack.model || "modèle à choisir"}`,
    detail: pack.profile.detail,
    plan: { title: "Plan conseillé", action: `${pack.action.label} : ${pack.action.detail}`, state: packStateWord(pack) },
  };
}

// What the pack's model needs next: measured again, measured, or installed.
/** @param {UsagePack} pack @returns {PackButton | null} */
export function packModelButton(pack) {
  if (!pack.model) return null;
  if (!pack.installed) return { label: "Installer le pack", attribute: "data-install-model", value: pack.model };
  return { label: pack.benchmarked ? "Retester le pack" : "Benchmarker le pack", attribute: "data-benchmark-model", value: pack.model };
}

/** @param {UsagePack} pack */
export function packCard(pack) {
  const test = Object.prototype.hasOwnProperty.call(TEST_PROFILES, pack.test) ? TEST_PROFILES[pack.test] : TEST_PROFILES.simple;
  return {
    title: "Pack conseillé",
    action: `${pack.action.label} : ${pack.action.detail}`,
    state: packStateWord(pack),
    cells: [
      ["Modèle", pack.model || "après scan"],
      ["Test", test.label],
      ["Contexte", pack.context],
      ["Quantization", pack.quantization],
    ],
    /** @type {PackButton[]} */
    buttons: [
      { label: "Utiliser pour benchmark", attribute: "data-usage-pack", value: "benchmark" },
      { label: "Utiliser pour dialogue", attribute: "data-usage-pack", value: "chat" },
      ...[packModelButton(pack)].filter((button) => button !== null),
    ],
  };
}
