// @ts-check
// The action plan and the decision pack built from a verdict: what to do
// next, and a compact record that can be copied as a decision note or as a
// configuration file (shopping list). Nothing here runs or sends anything.
import { preferredModelCommand, runtimeCommand } from "./moment.js";
import { fallbackVerdict, gbText, gpuDisplayLabel, installedModels, memoryDisplayLabel, ollamaRuntimeLabel, osLabel } from "../machine/scan-facts.js";
import {
  SITE_URL,
  absolutize,
  blockedEntries,
  buildBuyingLinks,
  compatibleEntries,
  effectiveUpgrades,
  modelLine,
  modelTitle,
  newEntries,
  purchasesSuppressed,
  upgradeTitle,
  verdictOf,
} from "./verdict.js";
import { finiteNumber, isObject, stringOnly } from "../shell/values.js";

function numericScore(value) {
  if (finiteNumber(value) !== null) return value;
  if (isObject(value) && finiteNumber(value.score) !== null) return value.score;
  return null;
}

export function actionPlan(ctx, upgrades = effectiveUpgrades(ctx)) {
  const verdict = verdictOf(ctx.compatibility);
  const blocked = blockedEntries(verdict);
  const fresh = newEntries(verdict);
  const actions = [];
  const preferred = preferredModelCommand(ctx);
  if (preferred) {
    actions.push({
      title: "Tester le meilleur modèle compatible",
      text: `${preferred.installed ? "Teste" : "Installe puis teste"} ${preferred.ref} avec Ollama pour valider la machine en conditions reelles.`,
    });
  }
  if (!installedModels(ctx.scan).length) {
    actions.push({
      title: "Installer au moins un modèle local",
      text: "Aucun modèle Ollama installé n'a été détecté. Commence par un 7B/8B rapide avant les gros modèles.",
    });
  }
  if (blocked.length) {
    const first = isObject(blocked[0]) ? blocked[0] : {};
    actions.push({ title: "Prochain palier bloque", text: `${stringOnly(first.name) || "Modele"} demande environ ${first.vram_q4 ?? "?"} Go VRAM en Q4.` });
  }
  if (fresh.length) {
    const first = isObject(fresh[0]) ? fresh[0] : {};
    actions.push({
      title: "Tester un nouveau modèle",
      text: `${stringOnly(first.name) || "Nouveau modèle"} ${stringOnly(first.params)} est dans le catalogue récent. Vérifie s'il remplace ton modèle actuel.`,
    });
  }
  if (purchasesSuppressed(ctx)) {
    actions.push({
      title: "Conserver la machine",
      text: "Le scénario Digital Twin actif ne justifie aucun achat. Modifie la cible ou produis une nouvelle preuve locale avant de réévaluer.",
    });
  } else if (upgrades.length) {
    const first = upgrades[0];
    actions.push({
      title: "Upgrade prioritaire",
      text: isObject(first)
        ? `${stringOnly(first.name) || stringOnly(first.label) || "Upgrade"}: ${stringOnly(first.reason) || "a verifier selon ton budget"}`
        : stringOnly(first),
    });
  }
  const score = numericScore(verdict.score);
  if (score !== null && score >= 85) {
    actions.push({ title: "Capitaliser", text: "Machine assez forte pour sauvegarder benchmarks, commandes et contexte dans Sarvolen/Obsidian." });
  }
  return actions;
}

function packUpgrade(upgrade, site) {
  if (!isObject(upgrade)) return { label: stringOnly(upgrade), reason: "", price: "", guide: "", avoid: "" };
  return {
    label: upgradeTitle(upgrade) === "Upgrade" ? stringOnly(upgrade.title) || "Upgrade" : upgradeTitle(upgrade),
    reason: stringOnly(upgrade.reason) || stringOnly(upgrade.title),
    price: stringOnly(upgrade.price_range_eur),
    guide: stringOnly(upgrade.guide_url) ? absolutize(upgrade.guide_url, site) : "",
    avoid: stringOnly(upgrade.avoid),
  };
}

export function buildDecisionPack(ctx, actions = actionPlan(ctx), site = SITE_URL) {
  const scan = ctx.scan;
  const verdict = verdictOf(ctx.compatibility);
  const suppressed = purchasesSuppressed(ctx);
  const upgrades = suppressed ? [] : effectiveUpgrades(ctx);
  return {
    generated_at: new Date(ctx.nowMs).toISOString(),
    machine: {
      name: stringOnly(scan?.name) || "Machine IA locale",
      cpu: stringOnly(scan?.cpu_name) || "CPU inconnu",
      ram: gbText(scan?.ram_gb),
      gpu: gpuDisplayLabel(scan),
      vram: memoryDisplayLabel(scan),
      os: osLabel(scan),
      ollama: ollamaRuntimeLabel(scan),
    },
    score: numericScore(verdict.score) ?? numericScore(verdict.compatibility_score),
    verdict: stringOnly(verdict.summary) || stringOnly(verdict.verdict) || fallbackVerdict(scan),
    models: compatibleEntries(verdict)
      .slice(0, 5)
      .map((entry) => {
        const ref = isObject(entry) ? stringOnly(entry.ollama) : "";
        return {
          name: modelTitle(entry) || "modèle",
          detail: modelLine(entry, ctx),
          command: ref ? `${runtimeCommand(ctx, ref)} run ${ref}` : "",
        };
      }),
    blocked: blockedEntries(verdict)
      .slice(0, 3)
      .map((entry) => ({ name: modelTitle(entry) || "modèle", detail: modelLine(entry, ctx) })),
    new_models: newEntries(verdict)
      .slice(0, 3)
      .map((entry) => ({ name: modelTitle(entry) || "modèle", detail: modelLine(entry, ctx) })),
    upgrades: upgrades.slice(0, 4).map((upgrade) => packUpgrade(upgrade, site)),
    buying_links: suppressed ? [] : buildBuyingLinks(ctx, upgrades, site).slice(0, 5),
    purchases_suppressed_by_digital_twin: suppressed,
    actions: actions.slice(0, 6),
    synced_machine_id: ctx.syncedMachineId ?? null,
    benchmark: ctx.benchmark ?? null,
  };
}

function section(title, items) {
  return ["", `## ${title}`, "", ...items.map((item) => `- ${item}`)];
}

function benchmarkLabels(ctx, result) {
  const labels = ctx.benchmarkLabels;
  if (labels) return labels(result);
  const source = stringOnly(result.measurement_source);
  return {
    speed: source === "ollama_api" ? "Débit mesuré" : "Débit estimé",
    measurement:
      source === "ollama_api"
        ? "Mesuré par Ollama API"
        : source === "ollama_api_estimate"
          ? "API Ollama · débit partiellement estimé"
          : "Estimation de secours via Ollama CLI",
  };
}

// The pack as a note. The upgrade impact is the twin's reading of the same
// context, which the twin computes on the step above: the caller brings it.
export function decisionPackMarkdown(pack, ctx, impact, site = SITE_URL) {
  const links = pack.buying_links.length
    ? pack.buying_links.map((link) => `${link.title}: ${link.url}`)
    : [pack.purchases_suppressed_by_digital_twin ? "Aucun lien d'achat : le scénario actif est classé no_buy." : absolutize("/materiel", site)];
  const lines = [
    "# Pack decision Kelvanor Local Tarvelo",
    "",
    `- Date: ${pack.generated_at}`,
    `- Machine: ${pack.machine.name}`,
    `- CPU: ${pack.machine.cpu}`,
    `- RAM: ${pack.machine.ram}`,
    `- GPU: ${pack.machine.gpu}`,
    `- VRAM: ${pack.machine.vram}`,
    `- OS: ${pack.machine.os}`,
    `- Ollama: ${pack.machine.ollama}`,
    `- Score IA locale: ${pack.score !== null ? `${pack.score}/100` : "non calculé"}`,
    `- Machine compte: ${pack.synced_machine_id ?? "non synchronisee"}`,
    "",
    "## Verdict",
    "",
    pack.verdict || "Diagnostic non calculé.",
    ...section("Modeles a tester", pack.models.length ? pack.models.map((m) => `${m.name}: ${m.command || m.detail}`) : ["Aucun modèle compatible calculé."]),
    ...section("Prochains paliers bloques", pack.blocked.length ? pack.blocked.map((m) => `${m.name}: ${m.detail}`) : ["Aucun palier bloque prioritaire."]),
    ...section(
      "Upgrades prioritaires",
      pack.upgrades.length
        ? pack.upgrades.map((u) =>
            [u.label, u.price && `prix indicatif ${u.price}`, u.reason, u.avoid && `à éviter: ${u.avoid}`, u.guide && `guide: ${u.guide}`]
              .filter(Boolean)
              .join(" - "),
          )
        : [pack.purchases_suppressed_by_digital_twin ? "Digital Twin : le scénario actif ne justifie aucun achat." : "Aucun upgrade prioritaire calculé."],
    ),
    ...section("Impact upgrade prioritaire", [
      `VRAM: ${impact.current_vram_gb ?? "?"} Go -> ${impact.next_vram_gb ?? "?"} Go`,
      `RAM: ${impact.current_ram_gb ?? "?"} Go -> ${impact.next_ram_gb ?? "?"} Go`,
      ...(impact.unlocked.length
        ? impact.unlocked.map((model) => `Debloque: ${model.title}`)
        : ["Aucun modèle proche débloqué par cet upgrade dans le catalogue actuel."]),
    ]),
    ...section("Actions", pack.actions.length ? pack.actions.map((a) => `${a.title}: ${a.text}`) : ["Lancer un diagnostic complet puis sauvegarder la machine."]),
    ...section("Liens utiles", links),
  ];
  if (isObject(pack.benchmark)) {
    const labels = benchmarkLabels(ctx, pack.benchmark);
    lines.push(
      ...section("Benchmark session", [
        `Modele: ${stringOnly(pack.benchmark.model)}`,
        `${labels.speed}: ${finiteNumber(pack.benchmark.estimated_tokens_per_second) ?? 0} tok/s`,
        `Methode: ${labels.measurement}`,
        `Succes: ${pack.benchmark.success === true ? "oui" : "non"}`,
      ]),
    );
  }
  lines.push("");
  return lines.join("\n");
}

export function shoppingListMarkdown(pack) {
  const purchases = pack.upgrades.length
    ? pack.upgrades.flatMap((u, index) => [
        `${index + 1}. ${u.label}`,
        ...(u.reason ? [`   - Pourquoi: ${u.reason}`] : []),
        ...(u.price ? [`   - Prix indicatif: ${u.price}`] : []),
        ...(u.guide ? [`   - Guide Kelvanor: ${u.guide}`] : []),
        ...(u.avoid ? [`   - À éviter: ${u.avoid}`] : []),
      ])
    : [
        pack.purchases_suppressed_by_digital_twin
          ? "1. N'achetez rien pour ce scénario : le Digital Twin n'identifie aucun nouveau palier utile."
          : "1. Aucun achat prioritaire calculé. Garde la machine actuelle et lance des benchmarks.",
      ];
  const links = pack.buying_links.length
    ? pack.buying_links.map((link) => `- ${link.title}: ${link.url}`)
    : [pack.purchases_suppressed_by_digital_twin ? "- Aucun lien d'achat tant que le scénario reste no_buy." : `- ${absolutize("/materiel")}`];
  return [
    "# Dossier de configuration Kelvanor Local Tarvelo",
    "",
    `- Date: ${pack.generated_at}`,
    `- Machine: ${pack.machine.name}`,
    `- GPU actuel: ${pack.machine.gpu}`,
    `- VRAM actuelle: ${pack.machine.vram}`,
    `- RAM actuelle: ${pack.machine.ram}`,
    `- Score IA locale: ${pack.score !== null ? `${pack.score}/100` : "non calculé"}`,
    "",
    "## Achats prioritaires",
    "",
    ...purchases,
    "",
    "## Alternatives et guides",
    "",
    ...links,
    "",
    "## Vérification avant achat",
    "",
    "- Relancer le scan après upgrade.",
    "- Vérifier la VRAM effective et l'alimentation.",
    "- Lancer au moins un benchmark Ollama avant de conclure.",
    "- Ne pas acheter un GPU 8 Go si le besoin est LLM local confortable.",
    "",
  ].join("\n");
}

// Box texts of the decision pack.
export function decisionBoxTexts(pack, ctx) {
  const preferred = preferredModelCommand(ctx);
  const command = preferred?.command || pack.models.find((m) => m.command)?.command || "";
  const upgrade = pack.upgrades[0];
  return {
    state: pack.score !== null ? `${pack.score}/100` : "score absent",
    verdict: pack.verdict || "Diagnostic pret",
    machine: `${pack.machine.gpu} - ${pack.machine.vram} VRAM - ${pack.machine.ram} RAM`,
    command: command ? `Commande prioritaire: ${command}` : "Aucune commande Ollama prioritaire calculee.",
    upgrade: upgrade ? `Upgrade prioritaire: ${upgrade.label}${upgrade.price ? ` (${upgrade.price})` : ""}` : "Aucun achat prioritaire.",
  };
}
