// The beta tools: the app report with every fallback and with full data,
// and the self-test rows on each road (failing release, no account link,
// failing account updates, a refused manifest ending the run).
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { BETA_CHECKLIST, betaReportMarkdown } from "../../src/app/beta/beta-report-text.js";
import { betaSelfTestRows, selfTestAlert } from "../../src/app/beta/self-test.js";

describe("app report", () => {
  test("a fresh start without scan, diagnostic or release reads every fallback", () => {
    const report = betaReportMarkdown({ proof: { app_version: "0.1.1", channel: "beta", build_id: "unknown-build" }, nowIso: "T" });
    const lines = report.split("\n");
    assert.equal(lines[0], "# Rapport recette beta Kelvanor Local Tarvelo");
    for (const line of [
      "- App lancée: 0.1.1 (beta)",
      "- Commit source: non embarqué",
      "- Release publique: non chargée",
      "- Build lancé = public: non",
      "- Autorisation cryptographique: absente ou invalide",
      "- Clé de publication: non vérifiée",
      "- Original GTK: non chargé",
      "- Catalogue modèles: non chargé",
      "- Nom: non scannée",
      "- OS: non scanné",
      "- RAM: --",
      "- VRAM: --",
      "- Runtime IA: non scanné",
      "- Score: non calculé",
      "- Modèles compatibles affichés: 0",
      "- Machine synchronisée: non",
      "- Benchmark session: non",
      "- Vault Obsidian: non exporté",
      "- Aucun upgrade calculé ou diagnostic non lancé.",
    ]) {
      assert.ok(lines.includes(line), line);
    }
    assert.deepEqual(lines.slice(-22), [...BETA_CHECKLIST]);
    assert.equal(BETA_CHECKLIST.length, 22);
    assert.equal(report.endsWith("\n"), false);
  });

  test("with a scan, a verdict, a release and an account", () => {
    const report = betaReportMarkdown({
      proof: {
        app_version: "0.1.2",
        channel: "rc",
        build_id: "20261217000000",
        build_matches_public: true,
        release_authorization_valid: true,
        release_authorization_key_id: "kelvanor-release-rsa3072-0123456789abcdef",
        file_name: "kelvanor.AppImage",
        size: "2,0 Ko",
      },
      manifest: { upgrade_catalog_version: "up-7" },
      compatibility: {
        compatibility: {
          score: { score: 72 },
          catalog_version: "cat-3",
          compatible: [{ name: "a" }, { name: "b" }],
          upgrades: ["RAM 64 Go", { title: "RTX 3090", price_range_eur: "700-900" }, { reason: "r" }, {}, "5", "6"],
          buying_guides: [{ title: "g" }],
        },
      },
      scan: { name: "PC", os_name: "Debian", os_version: "13", cpu_name: "Ryzen", ram_gb: 32, gpu_name: "RTX", vram_gb: 12 },
      runtimeLabel: "Ollama Linux",
      syncedMachineId: 42,
      hasBenchmark: true,
      vaultPath: "/v",
      nowIso: "2026-12-17T09:00:00.000Z",
    });
    for (const line of [
      "- Date locale: 2026-12-17T09:00:00.000Z",
      "- App lancée: 0.1.2 (rc)",
      "- Build lancé = public: oui",
      "- Autorisation cryptographique: valide",
      "- Original GTK: non chargé",
      "- Taille: 2,0 Ko",
      "- Catalogue modèles: cat-3",
      "- Catalogue upgrades: up-7",
      "- OS: Debian 13",
      "- RAM: 32 Go",
      "- Runtime IA: Ollama Linux",
      "- Score: 72/100",
      "- Modèles compatibles affichés: 2",
      "- Upgrades affichés: 6",
      "- Achats guides: 1",
      "- Machine synchronisée: 42",
      "- Benchmark session: oui",
      "- Vault Obsidian: /v",
    ]) {
      assert.ok(report.includes(`${line}\n`), line);
    }
    const upgrades = report.split("## Upgrades principaux\n\n")[1].split("\n\n")[0].split("\n");
    assert.deepEqual(upgrades, ["- RAM 64 Go", "- RTX 3090 (700-900)", "- r", "- {}", "- 5"]);
  });
});

const HASH = "c".repeat(64);
const AUTHORIZED = {
  ok: true,
  primary_download: { name: "kelvanor.AppImage", url: "/d/k", sha256: HASH, size_bytes: 2048 },
  release_authorization: { key_id: "kelvanor-release-rsa3072-0123456789abcdef", manifest_sha256: HASH },
};
const MANIFEST = { ok: true, current_version: "0.1.2", features: { sync_machine: true, feedback: true } };

function io(overrides = {}) {
  const seen = { manifest: undefined, release: "untouched", rendered: [] };
  return {
    seen,
    io: {
      fetchDesktopManifest: async () => MANIFEST,
      fetchRelease: async () => AUTHORIZED,
      getDesktopAuth: async () => null,
      fetchUpdates: async () => ({ ok: true, machine_count: 3 }),
      scan: null,
      releaseValid: (release) => release === AUTHORIZED,
      formatBytes: (n) => (n ? `${n} o` : ""),
      shortHash: (h) => `${String(h).slice(0, 4)}…`,
      keepManifest: (m) => {
        seen.manifest = m;
      },
      keepRelease: (r) => {
        seen.release = r;
      },
      renderRelease: (r) => seen.rendered.push(r),
      ...overrides,
    },
  };
}

const brief = (rows) => rows.map((row) => `${row.ok ? "OK" : "KO"} · ${row.label} · ${row.detail}`);

describe("self-test", () => {
  test("without an account link it still ends OK when manifest, features and release pass", async () => {
    const { io: calls, seen } = io();
    const rows = await betaSelfTestRows(calls);
    assert.deepEqual(brief(rows), [
      "OK · Manifeste · version 0.1.2",
      "OK · Fonctions compte · sync + feedback",
      "OK · Contrat API · /api/desktop/sync",
      "OK · Release publique · kelvanor.AppImage 2048 o",
      "OK · Autorisation de publication · kelvanor-release-rsa3072-0123456789abcdef · cccc…",
      "OK · Token desktop · non connecté, pairing requis",
      "OK · Scan chargé · pas encore lancé",
    ]);
    assert.equal(selfTestAlert(rows), false);
    assert.equal(seen.manifest, MANIFEST);
    assert.equal(seen.release, AUTHORIZED);
    assert.deepEqual(seen.rendered, [AUTHORIZED]);
  });

  test("a failing release gives one KO row with its text and no authorization row", async () => {
    const { io: calls, seen } = io({
      fetchRelease: async () => {
        throw "Signature cryptographique de publication invalide.";
      },
      scan: { cpu_name: "Ryzen" },
    });
    const rows = await betaSelfTestRows(calls);
    assert.deepEqual(brief(rows).slice(3), [
      "KO · Release publique · Signature cryptographique de publication invalide.",
      "OK · Token desktop · non connecté, pairing requis",
      "OK · Scan chargé · Ryzen",
    ]);
    assert.equal(selfTestAlert(rows), true);
    assert.equal(seen.release, null);
    assert.deepEqual(seen.rendered, []);
  });

  test("a refused manifest, a release without download and a failing account update", async () => {
    const { io: calls, seen } = io({
      fetchDesktopManifest: async () => ({ ok: false, endpoints: { desktop_sync: "/api/v2/sync" } }),
      fetchRelease: async () => ({ ok: true, primary_download: { url: "/d" } }),
      getDesktopAuth: async () => ({ account_email: null }),
      fetchUpdates: async () => {
        throw new Error("Impossible de joindre Kelvanor");
      },
      scan: { gpu_name: "RTX 3060", cpu_name: "Ryzen" },
    });
    const rows = await betaSelfTestRows(calls);
    assert.deepEqual(brief(rows), [
      "KO · Manifeste · version ?",
      "KO · Fonctions compte · sync + feedback",
      "OK · Contrat API · /api/v2/sync",
      "KO · Release publique · fichier",
      "KO · Autorisation de publication · mise à jour bloquée",
      "OK · Token desktop · compte connecté",
      "KO · Updates compte · Impossible de joindre Kelvanor",
      "OK · Scan chargé · RTX 3060",
    ]);
    assert.equal(seen.manifest, undefined, "a manifest that is not ok is not kept");
  });

  test("a rejected manifest or account-link call ends the run", async () => {
    for (const key of ["fetchDesktopManifest", "getDesktopAuth"]) {
      const { io: calls } = io({
        [key]: async () => {
          throw "Reponse Kelvanor illisible: x";
        },
      });
      await assert.rejects(betaSelfTestRows(calls), (error) => error === "Reponse Kelvanor illisible: x");
    }
  });
});
