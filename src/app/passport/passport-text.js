// @ts-check
// The passport's Markdown section (the memory note embeds it) and what its
// panel shows in each of its three states. Pure.

import { isObject, textOf } from "../shell/values.js";
import { handedIn } from "../shell/handed-in.js";

// Read from the floors above, handed in where the page is composed.
const handIns = handedIn("passport/passport-text", ["imageBenchmarkDurationLabel"]);
const above = handIns.use;
export const providePassportTextNeighbours = handIns.provide;

const rec = (value) => (isObject(value) ? value : {});

function imageLine(passport) {
  const bench = rec(passport.image_benchmark);
  if (rec(bench.metrics).performance_measured === true) {
    return `${textOf(rec(bench.checkpoint).label)} · ${above.imageBenchmarkDurationLabel(bench.metrics.total_elapsed_ms)} mesuré · qualité non notée`;
  }
  const readiness = isObject(passport.image_readiness) ? passport.image_readiness : null;
  if (readiness) return `${textOf(readiness.headline)} · rendu non mesuré`;
  return "diagnostic non lancé";
}

// `current` tells whether the passport still matches the page's measurements.
export function capabilityPassportMarkdown(passport, current) {
  const head = ["## Instantané de capacités IA", ""];
  if (!current || !isObject(passport)) return [...head, "- Non généré ou à régénérer après les dernières mesures."].join("\n");
  const doctor = rec(passport.hardware_doctor);
  return [
    ...head,
    `- Schéma: ${passport.schema}`,
    `- Généré: ${passport.generated_at}`,
    `- Doctor: ${typeof doctor.score === "number" ? doctor.score : "?"}/100`,
    `- Runtime: ${textOf(rec(passport.runtime_readiness).key) || "untested"}`,
    `- IA Image: ${imageLine(passport)}`,
    `- Build: ${textOf(rec(passport.binding).build_id)}`,
    `- SHA-256: ${textOf(rec(passport.integrity).digest)}`,
    `- Upgrade Digital Twin: ${textOf(rec(rec(passport.upgrade_digital_twin).decision).label) || "aucun scénario"}`,
    "- Niveau d'assurance: cohérence du JSON uniquement.",
    "- Provenance: non vérifiée ; aucune signature backend ou OS, aucune attestation matérielle.",
  ].join("\n");
}

// "16 first … 8 last" of a digest.
export function digestExcerpt(digest, head = 16, tail = 8) {
  const value = textOf(digest);
  return value.length > head + tail ? `${value.slice(0, head)}…${value.slice(-tail)}` : value;
}

// The panel: no scan, no current passport (stale or never built), current.
export function capabilityPassportPanelView({ hasScan, passport, current }) {
  if (!hasScan) {
    return {
      state: "scan requis",
      empty: true,
      text: "Scanne la machine pour créer un instantané portable de ses capacités IA locales.",
      generate: false,
      keep: false,
    };
  }
  if (!current) {
    const stale = isObject(passport);
    return {
      state: stale ? "à régénérer" : "prêt à générer",
      empty: true,
      heading: stale ? "Les preuves locales ont changé." : "Le scan est prêt.",
      text: "Génère un JSON versionné après les benchmarks utiles. Aucun prompt, réponse de modèle ou jeton de compte n'y est inclus.",
      generate: true,
      keep: false,
    };
  }
  const doctor = rec(passport.hardware_doctor);
  const models = Array.isArray(passport.installed_models) ? passport.installed_models.length : 0;
  return {
    state: "cohérence vérifiée",
    empty: false,
    cells: [
      ["Doctor", `${typeof doctor.score === "number" ? doctor.score : "?"}/100`],
      ["Runtime", textOf(rec(passport.runtime_readiness).label) || "à mesurer"],
      ["Modèles", `${models} installé(s)`],
    ],
    digest: `SHA-256 ${digestExcerpt(rec(passport.integrity).digest)}`,
    note: "Checksum de cohérence uniquement · provenance non vérifiée.",
    generate: true,
    keep: true,
  };
}
