// The machine views on the built page in Chromium: "Analyser" in demo mode
// fills the card, the verdict, the doctor, the twin and the field test; the
// exports give the specified documents; a hostile verdict stays text and its
// links leave only through the backend's opener.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { collectPageErrors, launchChromium } from "./support/chromium.mjs";
import { startStaticServer } from "./support/static-server.mjs";

let browser;
let server;
before(async () => {
  browser = await launchChromium({ acceptDownloads: true });
  server = await startStaticServer();
});
after(async () => {
  await server?.close();
  await browser?.close();
});

const text = (page, id) => page.evaluate((wanted) => document.getElementById(wanted)?.textContent ?? null, id);
const click = (page, id) => page.evaluate((wanted) => document.getElementById(wanted).click(), id);

async function analyse(page) {
  await click(page, "prepareBtn");
  await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Analyse prête"), null, { timeout: 20_000 });
}

async function openDemo() {
  const page = await browser.newPage();
  const errors = collectPageErrors(page);
  await page.goto(server.url, { waitUntil: "load" });
  return { page, errors };
}

describe("demo mode", () => {
  test("Analyser fills the machine card, verdict, lists, doctor, twin and field test", async () => {
    const { page, errors } = await openDemo();
    try {
      assert.equal(await text(page, "topMachineKey"), "Pas encore scannée");
      await analyse(page);
      const values = {};
      for (const id of ["cpuText", "ramText", "gpuText", "vramText", "topMachineKey", "scoreText", "modelCount", "blockedCount", "newModelCount", "decisionPackState", "catalogState"]) {
        values[id] = await text(page, id);
      }
      assert.deepEqual(values, {
        cpuText: "Ryzen 9",
        ramText: "64 Go",
        gpuText: "NVIDIA GeForce RTX 3090",
        vramText: "24 Go",
        topMachineKey: "demo-local",
        scoreText: "96/100",
        modelCount: "6 modèles",
        blockedCount: "1 bloqué",
        newModelCount: "0 nouveau",
        decisionPackState: "96/100",
        catalogState: "modèles demo-modeles-2026-06-22",
      });
      assert.match(await text(page, "verdictBox"), /Machine excellente pour IA locale: 24 Go VRAM/);
      assert.match(await text(page, "blockedList"), /À éviter maintenant[\s\S]*Llama 4 Maverick/);
      assert.match(await text(page, "modelList"), /Whisper Large v3[\s\S]*Compatibilité matériel seulement/);
      assert.match(await text(page, "hardwareDoctorBox"), /Hardware Doctor 2\.0[\s\S]*Runtime & Driver Intelligence v1[\s\S]*Matrice 2026-07-11\.1/);
      assert.deepEqual([await text(page, "wslStateText"), await text(page, "wslDetailText")], ["WSL non applicable", "WSL non applicable sous Linux."]);
      assert.match(await text(page, "upgradeImpactState"), /confiance/);
      assert.match(await text(page, "fieldTestState"), /preuve\(s\) manquante\(s\)/);
      assert.equal(await page.evaluate(() => document.querySelectorAll("#fieldTestBox [data-field-check]").length), 7);
      assert.notEqual(await text(page, "essentialAnalyzeState"), "À faire");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });

  test("the twin JSON download is the export document of the demo machine", async () => {
    const { page } = await openDemo();
    try {
      await analyse(page);
      const [download] = await Promise.all([page.waitForEvent("download"), click(page, "downloadDigitalTwinJsonBtn")]);
      assert.equal(download.suggestedFilename(), "kelvanor-upgrade-digital-twin-demo-local.json");
      const doc = JSON.parse(readFileSync(await download.path(), "utf8"));
      assert.equal(doc.schema, "kelvanor.upgrade_digital_twin.v1");
      assert.deepEqual([doc.local_only, doc.simulation_only, doc.physical_field_proof], [true, true, false]);
      assert.equal(doc.active.binding.machine_key, "demo-local");
      assert.equal(doc.active.current.gpu.vram_gb, 24);
      assert.ok(Array.isArray(doc.history) && Array.isArray(doc.comparison));
    } finally {
      await page.close();
    }
  });

  test("a saved scenario appears in the comparison; a GPU target that needs more power is blocked", async () => {
    const { page } = await openDemo();
    try {
      await analyse(page);
      await page.evaluate(() => {
        document.getElementById("digitalTwinGpuSelect").value = "rtx3090_24gb";
        document.getElementById("digitalTwinPsuInput").value = "650";
        document.getElementById("digitalTwinScenarioName").value = "Test alimentation";
      });
      await click(page, "saveDigitalTwinBtn");
      assert.equal(await text(page, "statusText"), "Scénario Digital Twin enregistré localement");
      assert.match(await text(page, "upgradeImpactState"), /^Scénario bloqué/);
      const [download] = await Promise.all([page.waitForEvent("download"), click(page, "downloadDigitalTwinJsonBtn")]);
      const doc = JSON.parse(readFileSync(await download.path(), "utf8"));
      assert.deepEqual(
        doc.comparison.map((row) => [row.scenario_name, row.decision]),
        [["Test alimentation", "blocked"]],
      );
    } finally {
      await page.close();
    }
  });

  test("a power typed as no number is named on its field and saves nothing; one with a decimal comma is read", async () => {
    const { page } = await openDemo();
    try {
      await analyse(page);
      await page.evaluate(() => {
        window.__KELVANOR_TEST__.setWorkspaceTab("machine");
        window.__KELVANOR_TEST__.setWorkspaceSection("machine", ".upgrade-digital-twin-panel");
      });
      const stored = () => page.evaluate(() => localStorage.getItem("kelvanor.localTarvelo.upgradeDigitalTwin.v1"));
      const before = await stored();
      await page.fill("#digitalTwinPsuInput", "");
      await page.click("#digitalTwinPsuInput");
      await page.keyboard.type("650 W");
      assert.equal(await text(page, "digitalTwinPsuInputProblem"), "Alimentation prévue (W) : un nombre de watts, ou vide.");
      await click(page, "saveDigitalTwinBtn");
      assert.equal(await text(page, "statusText"), "Alimentation prévue (W) : un nombre de watts, ou vide.");
      assert.equal(await stored(), before, "nothing saved");
      await page.fill("#digitalTwinPsuInput", "650,4");
      await page.dispatchEvent("#digitalTwinPsuInput", "input");
      assert.equal(await page.evaluate(() => document.getElementById("digitalTwinPsuInputProblem")), null);
      await click(page, "saveDigitalTwinBtn");
      assert.equal(await text(page, "statusText"), "Scénario Digital Twin enregistré localement");
      const { scenarios } = JSON.parse(await stored());
      assert.equal(scenarios.at(-1).result.draft.planned_psu_w, 650, "the power typed with a comma is kept");
    } finally {
      await page.close();
    }
  });

  test("the field-test JSON stays blocked until the seven proofs exist", async () => {
    const { page } = await openDemo();
    try {
      const disabled = () => page.evaluate(() => ["copyFieldTestJsonBtn", "downloadFieldTestJsonBtn"].map((id) => document.getElementById(id).disabled));
      assert.deepEqual(await disabled(), [true, true]);
      await analyse(page);
      assert.deepEqual(await disabled(), [true, true]);
      assert.equal(await text(page, "continueFieldTestBtn"), "Vérifier le profil terrain");
      await click(page, "continueFieldTestBtn");
      assert.equal(await text(page, "statusText"), "Profil matériel cohérent : ouvre l'étape indiquée pour compléter la fiche terrain");
    } finally {
      await page.close();
    }
  });
});

// A shell fake whose verdict carries markup and a script address.
function hostileShell() {
  const calls = [];
  window.__fake = { calls };
  const scan = {
    name: "Poste",
    machine_key: "local-hostile",
    os_name: "Debian GNU/Linux",
    os_version: "12",
    cpu_name: "CPU <b>gras</b>",
    ram_gb: 32,
    gpu_name: "NVIDIA GeForce RTX 3060",
    vram_gb: 12,
    runtimes: { ollama: { installed: true, version: "0.9" } },
    installed_models: [],
    raw_scan: {},
  };
  const verdict = {
    compatibility: {
      score: 70,
      summary: '<img src="x" onerror="window.__pwned = 1">Verdict',
      model_recommendations: [{ name: "<script>window.__pwned = 2</script>Modèle", ollama: "hermes3:8b", reason: "<i>raison</i>" }],
      upgrades: [{ name: "<u>GPU</u>", guide_url: "javascript:window.__pwned=3", effects: { vram_gb: 24 } }],
      buying_guides: [{ title: "<b>Guide</b>", url: "https://kelvanor.example/materiel" }],
    },
  };
  window.__KELVANOR_SHELL__ = {
    core: {
      invoke(name, args) {
        calls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
        if (name === "scan_machine") return Promise.resolve(scan);
        if (name === "check_compatibility") return Promise.resolve(verdict);
        if (name === "open_external_url") return Promise.resolve(null);
        return Promise.reject(`Command ${name} not found`);
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
}

describe("outside text", () => {
  test("a hostile verdict stays text and its links go through open_external_url", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    try {
      await page.addInitScript(hostileShell);
      await page.goto(server.url, { waitUntil: "load" });
      await analyse(page);
      assert.match(await text(page, "verdictBox"), /<img src="x" onerror="window.__pwned = 1">Verdict/);
      assert.match(await text(page, "modelList"), /<script>window.__pwned = 2<\/script>Modèle/);
      assert.equal(await text(page, "cpuText"), "CPU <b>gras</b>");
      const markup = await page.evaluate(() => ({
        pwned: window.__pwned ?? null,
        injected: document.querySelectorAll("#verdictBox img, #modelList script, #cpuText b, #buyingList b, #upgradeList u").length,
        scriptLinks: Array.from(document.querySelectorAll("[href], [data-open-url]")).filter((a) =>
          /^javascript:/i.test(a.getAttribute("href") || a.getAttribute("data-open-url") || ""),
        ).length,
      }));
      assert.deepEqual(markup, { pwned: null, injected: 0, scriptLinks: 0 });
      const tabs = page.context().pages().length;
      await page.evaluate(() => document.querySelector("#buyingList [data-open-url]").click());
      await page.waitForFunction(() => window.__fake.calls.some((call) => call.name === "open_external_url"));
      const opened = await page.evaluate(() => window.__fake.calls.filter((call) => call.name === "open_external_url").map((call) => call.args));
      assert.deepEqual(opened, [{ url: "https://kelvanor.example/materiel" }]);
      assert.equal(page.context().pages().length, tabs, "no browser tab was opened");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

describe("model cards", () => {
  test("only pilotable text models get install or benchmark buttons", async () => {
    const { page } = await openDemo();
    try {
      await analyse(page);
      const cards = await page.evaluate(() =>
        Array.from(document.querySelectorAll("#modelList .model-card")).map((card) => [
          card.querySelector("strong").textContent,
          card.querySelectorAll("[data-install-model], [data-benchmark-model], [data-chat-model]").length > 0,
        ]),
      );
      const byName = Object.fromEntries(cards.map(([name, hasButtons]) => [name, hasButtons]));
      assert.deepEqual([byName["Flux Schnell"], byName["Whisper Large v3"], byName["Hermes 3"]], [false, false, true]);
    } finally {
      await page.close();
    }
  });
});

describe("decision pack", () => {
  test("saving puts the decision note into the note editor and ends with a local snapshot", async () => {
    const { page } = await openDemo();
    try {
      await click(page, "saveDecisionPackBtn");
      await analyse(page);
      await click(page, "saveDecisionPackBtn");
      // The pack's own status is followed by the snapshot's, which the save ends with.
      await page.waitForFunction(() => document.getElementById("statusText").textContent === "Diagnostic sauvegardé: snapshot-demo", null, { timeout: 20_000 });
      const note = await page.evaluate(() => document.getElementById("memoryText").value);
      assert.match(note, /^# Pack decision Kelvanor Local Tarvelo\n/);
      assert.match(note, /- Score IA locale: 96\/100\n/);
      assert.match(note, /## Modeles a tester\n\n- Qwen3 test léger: ollama run qwen3:0\.6b\n/);
      assert.match(note, /## Liens utiles\n\n- Comparer les GPU IA locale: https:\/\/kelvanor\.example\/materiel/);
    } finally {
      await page.close();
    }
  });
});

function failingShell() {
  window.__KELVANOR_SHELL__ = {
    core: {
      invoke(name) {
        if (name === "scan_machine") return Promise.reject("Scan materiel interrompu: lecture de C:\\Users\\marie\\AppData\\Local\\x.json refusée");
        return Promise.reject(`Command ${name} not found`);
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
}

describe("scan failure", () => {
  test("the error is shown without the user folder and the primary action offers a new analysis", async () => {
    const page = await browser.newPage();
    try {
      await page.addInitScript(failingShell);
      await page.goto(server.url, { waitUntil: "load" });
      await click(page, "prepareBtn");
      await page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Analyse interrompue"));
      assert.equal(await text(page, "statusText"), "Analyse interrompue : Scan materiel interrompu: lecture de dossier utilisateur refusée");
      assert.equal(await text(page, "topMachineKey"), "Analyse à relancer");
      await page.waitForFunction(() => !document.getElementById("prepareBtn").disabled);
      assert.match(await text(page, "prepareBtn"), /^Relancer l'analyse/);
      assert.equal(await text(page, "essentialAnalyzeState"), "À relancer");
    } finally {
      await page.close();
    }
  });
});
