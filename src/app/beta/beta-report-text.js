// @ts-check
// The app report for beta testers: the running build, the verified public
// release, the machine and the diagnostic, then the manual checklist. Every
// missing value has its fallback text, so the report never fails.

import { extractModels } from "../ollama/model-scan-facts.js";
import { verdictOf } from "../verdict/verdict.js";
import { verdictScore } from "../local-history/local-history-text.js";
import { isObject, list, textOf } from "../shell/values.js";

// The window shell that builds this application's installer.
export const SHELL_TOOLKIT = "GTK";

export const BETA_CHECKLIST = Object.freeze([
  "- [ ] Telechargement depuis la page Kelvanor OK",
  "- [ ] Installation/lancement Windows OK",
  "- [ ] SmartScreen compris/documente si affiche",
  "- [ ] Auto-test OK",
  "- [ ] Scan CPU/RAM/GPU/VRAM/stockage OK",
  "- [ ] Detection Ollama absent/present claire",
  "- [ ] Modeles compatibles lisibles",
  "- [ ] Commandes Ollama visibles",
  "- [ ] Telechargement d'un modele leger OK",
  "- [ ] Benchmark court OK",
  "- [ ] Nivalune optimise le prompt OK",
  "- [ ] Dialogue local depuis l'app OK",
  "- [ ] Deuxieme modele recommande visible OK",
  "- [ ] Installation ou benchmark du deuxieme modele OK",
  "- [ ] Arena locale OK si deux modeles disponibles",
  "- [ ] Rapport machine prete contient score/modele/vitesse/prompt/upgrade/actions",
  "- [ ] Connexion compte OK",
  "- [ ] Sync compte OK",
  "- [ ] Rapport partageable OK",
  "- [ ] Sarvolen/Obsidian OK",
  "- [ ] Suppression machine OK",
  "- [ ] Feedback beta OK",
]);



const or = (value, fallback) => textOf(value) || fallback;
const gb = (value) => (typeof value === "number" && Number.isFinite(value) ? `${value} Go` : "--");

// An upgrade item as a line: a text is itself; an object its title, name,
// label or reason, else its JSON text.
export function upgradeText(item) {
  if (typeof item === "string") return item;
  if (isObject(item)) {
    const named = textOf(item.title) || textOf(item.name) || textOf(item.label) || textOf(item.reason);
    if (named) return named;
  }
  return JSON.stringify(item) ?? "";
}

function upgradeLines(verdict) {
  const upgrades = list(verdict.upgrades).slice(0, 5);
  if (!upgrades.length) return ["- Aucun upgrade calculé ou diagnostic non lancé."];
  return upgrades.map((item) => {
    const price = isObject(item) ? textOf(item.price_range_eur) : "";
    return `- ${upgradeText(item)}${price ? ` (${price})` : ""}`;
  });
}

// `inputs`: proof (release proof record), manifest (desktop manifest or
// null), compatibility (last reply or null), scan (or null), runtimeLabel
// (the Ollama label of the scan), syncedMachineId, hasBenchmark, vaultPath
// and nowIso.
export function betaReportMarkdown(inputs) {
  const proof = isObject(inputs.proof) ? inputs.proof : {};
  const manifest = isObject(inputs.manifest) ? inputs.manifest : {};
  const verdict = verdictOf(inputs.compatibility);
  const scan = isObject(inputs.scan) ? inputs.scan : null;
  const score = verdictScore(verdict);
  const os = [textOf(scan?.os_name), textOf(scan?.os_version)].filter(Boolean).join(" ");
  const synced = inputs.syncedMachineId;
  return [
    "# Rapport recette beta Kelvanor Local Tarvelo",
    "",
    `- Date locale: ${textOf(inputs.nowIso)}`,
    `- App lancée: ${textOf(proof.app_version)} (${textOf(proof.channel)})`,
    `- Build lancé: ${or(proof.build_id, "non chargé")}`,
    `- Commit source: ${or(proof.source_commit, "non embarqué")}`,
    `- Release publique: ${or(proof.release_label, "non chargée")}`,
    `- Build ID public: ${or(proof.public_build_id, "non chargé")}`,
    `- Build lancé = public: ${proof.build_matches_public === true ? "oui" : "non"}`,
    `- Autorisation cryptographique: ${proof.release_authorization_valid === true ? "valide" : "absente ou invalide"}`,
    `- Clé de publication: ${or(proof.release_authorization_key_id, "non vérifiée")}`,
    `- SHA256 manifeste signé: ${or(proof.release_manifest_sha256, "non vérifié")}`,
    `- Manifeste signé le: ${or(proof.release_signed_at, "non vérifié")}`,
    `- Date release: ${or(proof.published_at, "non chargée")}`,
    `- Installateur public: ${or(proof.file_name, "non chargé")}`,
    `- Original ${SHELL_TOOLKIT}: ${or(proof.original_name, "non chargé")}`,
    `- Plateforme: ${or(proof.platform, "non chargée")}`,
    `- Taille: ${or(proof.size, "non chargée")}`,
    `- SHA256 setup: ${or(proof.sha256, "non chargé")}`,
    `- URL: ${or(proof.url, "non chargée")}`,
    `- Catalogue modèles: ${textOf(manifest.catalog_version) || or(verdict.catalog_version, "non chargé")}`,
    `- Catalogue upgrades: ${textOf(manifest.upgrade_catalog_version) || or(verdict.upgrade_catalog_version, "non chargé")}`,
    "",
    "## Machine",
    "",
    `- Nom: ${or(scan?.name, "non scannée")}`,
    `- OS: ${os || "non scanné"}`,
    `- CPU: ${or(scan?.cpu_name, "non scanné")}`,
    `- RAM: ${gb(scan?.ram_gb)}`,
    `- GPU: ${or(scan?.gpu_name, "non scanné")}`,
    `- VRAM: ${gb(scan?.vram_gb)}`,
    `- Runtime IA: ${scan ? textOf(inputs.runtimeLabel) : "non scanné"}`,
    "",
    "## Diagnostic",
    "",
    `- Score: ${score === null ? "non calculé" : `${score}/100`}`,
    `- Modèles compatibles affichés: ${extractModels(verdict).length}`,
    `- Upgrades affichés: ${list(verdict.upgrades).length}`,
    `- Achats guides: ${list(verdict.buying_guides).length}`,
    `- Machine synchronisée: ${synced === null || synced === undefined || synced === "" ? "non" : textOf(synced)}`,
    `- Benchmark session: ${inputs.hasBenchmark ? "oui" : "non"}`,
    `- Vault Obsidian: ${or(inputs.vaultPath, "non exporté")}`,
    "",
    "## Upgrades principaux",
    "",
    ...upgradeLines(verdict),
    "",
    "## Resultat manuel",
    "",
    ...BETA_CHECKLIST,
  ].join("\n");
}
