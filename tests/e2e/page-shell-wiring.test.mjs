// The page's wiring and start-up in Chromium, inside a recording fake of the
// shell's page API (injected before the page scripts) and in demo mode: the
// commands sent at start and at unload, delegated rule precedence, machine
// ids read as numbers, outside text kept as text, unavailable controls.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { collectPageErrors } from "./support/chromium.mjs";
import { useBrowserAndServer } from "./support/page-session.mjs";

// Commands that the start-up's loads may send, in start-up order.
const START_COMMANDS = [
  "list_local_snapshots",
  "get_desktop_auth",
  "get_comfyui_model_catalog",
  "load_kept_journey",
  "get_tolvenar_hidden_suite_status",
  "get_tolvenar_worker_sandbox_status",
  "get_evidence_ledger",
  "get_local_capability_bridge_status",
  "get_local_action_lane_status",
  "list_local_action_requests",
  "get_benchmark_commons_status",
  "import_velmora_benchmark_history",
  "list_velmora_benchmark_history",
  "compile_tolvenar_stack_scoreboard",
  "get_app_build_info",
  "fetch_desktop_manifest",
  "fetch_content_signals",
  "fetch_release_metadata",
];
const HOSTILE = '<img src=x onerror="window.__pwned = 1">';

let browser;
let server;
useBrowserAndServer((started) => {
  ({ browser, server } = started);
});

// The fake answers from `answers` (name -> value, or {reject: text}) and
// rejects anything else the way the shell rejects an unknown command.
function fakeShell(answers) {
  window.__KELVANOR_SHELL__ = {
    core: {
      invoke(name, args) {
        window.__record(name, args === undefined ? null : args);
        const answer = answers[name];
        if (answer === undefined) return Promise.reject(`Command ${name} not found`);
        if (answer && typeof answer === "object" && "reject" in answer) return Promise.reject(answer.reject);
        return Promise.resolve(answer);
      },
    },
    event: { listen: () => Promise.resolve(() => {}) },
  };
}

async function openShellPage(answers = {}) {
  const page = await browser.newPage();
  const calls = [];
  const errors = collectPageErrors(page);
  await page.exposeBinding("__record", (_source, name, args) => calls.push([name, args]));
  // The browser profile is shared by the tests: start each from empty storage.
  await page.goto(`${server.url}assets/local-ai-scanner-thumb.png`);
  await page.evaluate(() => localStorage.clear());
  await page.addInitScript(fakeShell, answers);
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForTimeout(200);
  return { page, calls, errors };
}

const status = (page) =>
  page.evaluate(() => {
    const line = document.getElementById("statusText");
    return { text: line.textContent, tone: line.getAttribute("class"), children: line.children.length };
  });

// Adds markup that render functions would create, then clicks the element
// named by `selector` inside it.
async function clickCreated(page, markup, selector) {
  await page.evaluate(
    ([html, target]) => {
      const holder = document.createElement("div");
      holder.className = "test-holder";
      holder.innerHTML = html;
      document.getElementById("appShell").append(holder);
      holder.querySelector(target).click();
    },
    [markup, selector],
  );
  await page.waitForTimeout(50);
}

describe("start-up inside the shell", () => {
  test("no demo warning; only start-up loads are sent, in start-up order", async () => {
    const { page, calls, errors } = await openShellPage();
    const line = await status(page);
    assert.doesNotMatch(line.text, /Mode navigateur démo/);
    const names = calls.map(([name]) => name);
    for (const name of names) assert.ok(START_COMMANDS.includes(name), `unexpected command at start: ${name}`);
    // The history list waits for its cache migration first, so it may come
    // after the loads started later; every other load sends at its start.
    const firsts = [...new Set(names)].filter((name) => name !== "list_velmora_benchmark_history").map((name) => START_COMMANDS.indexOf(name));
    assert.deepEqual(firsts, [...firsts].sort((a, b) => a - b));
    assert.equal(await page.evaluate(() => typeof window.__KELVANOR_TEST__), "object");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a reload sends both stop commands, bridge first, even with neither running", async () => {
    const { page, calls } = await openShellPage();
    calls.length = 0;
    await page.reload({ waitUntil: "load" });
    const names = calls.map(([name]) => name);
    const bridge = names.indexOf("stop_local_capability_bridge");
    assert.ok(bridge >= 0, names.join(","));
    assert.equal(names[bridge + 1], "stop_local_action_lane");
    assert.deepEqual(calls[bridge][1], null);
    await page.close();
  });
});

describe("delegated click rules", () => {
  test("first match wins; keys outside their table fall through", async () => {
    const { page } = await openShellPage();
    const tab = () => page.evaluate(() => document.getElementById("appShell").dataset.workspaceTab);
    await clickCreated(page, '<div data-open-feature="arena"><button data-test-profile="code">Code</button></div>', "button");
    assert.match(await page.evaluate(() => document.getElementById("benchmarkPromptInput").value), /estimate_vram_need/);
    assert.deepEqual(await status(page), { text: "Profil Code prêt", tone: "ok", children: 0 });
    assert.equal(await tab(), "overview");
    await clickCreated(page, '<div data-open-feature="arena"><button data-test-profile="inconnu">?</button></div>', "button");
    assert.equal(await tab(), "tests");
    assert.equal((await status(page)).text, "Arena locale ouverte");
    await clickCreated(page, '<div data-chat-model="qwen3:0.6b"><button data-open-feature="inconnu"><span>ouvrir</span></button></div>', "span");
    assert.equal(await tab(), "assistant");
    assert.equal((await status(page)).text, "Dialogue prêt avec qwen3:0.6b");
    await page.close();
  });

  test("a presence attribute without a value still runs its rule", async () => {
    const { page, calls } = await openShellPage({
      scan_machine: {
        name: "Poste",
        machine_key: "machine-test",
        os_name: "Debian GNU/Linux",
        cpu_name: "CPU",
        ram_gb: 16,
        vram_gb: 8,
        gpu_name: "GPU",
        storage_free_gb: 100,
        runtimes: { ollama: { installed: false }, ollama_wsl: { installed: false }, wsl: { installed: false } },
        installed_models: [],
        raw_scan: {},
      },
      check_compatibility: { compatibility: { compatible: [] } },
    });
    calls.length = 0;
    await clickCreated(page, '<button data-run-analysis="" data-primary-command="analyze"><span>Analyser</span></button>', "span");
    await page.waitForFunction(() => document.getElementById("statusText").textContent === "Analyse prête : matériel et modèles recommandés chargés");
    assert.deepEqual(
      calls.map(([name]) => name).filter((name) => name === "scan_machine" || name === "check_compatibility"),
      ["scan_machine", "check_compatibility"],
    );
    await page.close();
  });

  test("machine ids: 0, not-a-number, empty or a click on a child do nothing; numbers are read as numbers", async () => {
    const { page, calls } = await openShellPage({ fetch_desktop_sarvolen_with_token: `# Note ${HOSTILE}\n` });
    const before = await status(page);
    for (const value of ["0", "NaN", "abc", "", "  ", "-0"]) {
      await clickCreated(page, `<button data-feedback-machine="${value}">x</button>`, "button");
    }
    await clickCreated(page, '<button data-feedback-machine="12"><span>enfant</span></button>', "span");
    assert.deepEqual(await status(page), before);
    assert.equal(await page.evaluate(() => document.getElementById("appShell").dataset.workspaceTab), "overview");

    await clickCreated(page, '<button data-feedback-machine="1e1">x</button>', "button");
    assert.equal(
      await page.evaluate(() => document.getElementById("feedbackResult").textContent),
      "Feedback lié à la machine #10. Décris ce qui est faux puis clique sur Envoyer feedback.",
    );
    assert.equal(await page.evaluate(() => document.getElementById("appShell").dataset.workspaceTab), "account");

    calls.length = 0;
    await clickCreated(page, '<button data-fetch-sarvolen="5">note</button>', "button");
    assert.deepEqual(calls, [["fetch_desktop_sarvolen_with_token", { machineId: 5 }]]);
    assert.equal(await page.evaluate(() => document.getElementById("memoryText").value), `# Note ${HOSTILE}\n`);
    assert.deepEqual(await status(page), { text: "Sarvolen compte chargé", tone: "ok", children: 0 });
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
  });

  test("external pages go through the shell; a refusal shows its text in the failure tone", async () => {
    const refused = "https://ailleurs.example/";
    const { page, calls } = await openShellPage({ open_external_url: null });
    calls.length = 0;
    await clickCreated(page, '<button data-open-url="https://docs.comfy.org/x"><b>docs</b></button>', "b");
    assert.deepEqual(calls, [["open_external_url", { url: "https://docs.comfy.org/x" }]]);
    assert.deepEqual(await status(page), { text: "Page Kelvanor ouverte", tone: "ok", children: 0 });
    await page.close();

    const second = await openShellPage({ open_external_url: { reject: "URL externe refusee." } });
    await clickCreated(second.page, `<button data-open-url="${refused}">x</button>`, "button");
    assert.deepEqual(await status(second.page), { text: "URL externe refusee.", tone: "bad", children: 0 });
    await second.page.close();
  });

  test("a link to another site without a rule keeps the browser's handling", async () => {
    const { page } = await openShellPage();
    const prevented = await page.evaluate(async () => {
      let seen = null;
      window.addEventListener("click", (event) => {
        seen = event.defaultPrevented;
        event.preventDefault();
      });
      const link = document.createElement("a");
      link.href = "https://kelvanor.example.ailleurs.test/piege";
      link.textContent = "lien";
      document.body.append(link);
      link.click();
      await new Promise((resolve) => setTimeout(resolve, 50));
      return seen;
    });
    assert.equal(prevented, false);
    await page.close();
  });

  test("a hostile model title stays text and runs nothing", async () => {
    const { page } = await openShellPage();
    await page.evaluate((title) => {
      const button = document.createElement("button");
      button.setAttribute("data-chat-model", title);
      button.textContent = "Dialoguer";
      document.body.append(button);
      button.click();
    }, HOSTILE);
    await page.waitForTimeout(100);
    const line = await status(page);
    assert.equal(line.text, `Dialogue prêt avec ${HOSTILE}`);
    assert.equal(line.children, 0);
    assert.equal(await page.evaluate(() => document.getElementById("chatModelInput").value), HOSTILE);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await page.close();
  });
});

describe("controls without a function in this build", () => {
  test("are disabled with a French title, and a click on them does nothing", async () => {
    const { page } = await openShellPage();
    const marked = await page.evaluate(() =>
      [...document.querySelectorAll("[data-unavailable-action]")].map((element) => [element.id, element.disabled, element.title]),
    );
    for (const [id, disabled, title] of marked) {
      assert.equal(disabled, true, id);
      assert.match(title, /^Action indisponible dans cette version : \w+\.$/, id);
    }
    const named = marked.find(([id]) => id);
    if (named) {
      // Enabled again by a view, the button still tells why nothing happens.
      const [id, , title] = named;
      await page.evaluate((target) => {
        const button = document.getElementById(target);
        button.disabled = false;
        button.click();
      }, id);
      assert.deepEqual(await status(page), { text: title, tone: "warn", children: 0 });
    }
    await page.close();
  });
});

describe("demo mode", () => {
  test("the warning shows, nothing leaves the page's origin, the hook exists", async () => {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    const foreign = [];
    const origin = new URL(server.url).origin;
    page.on("request", (request) => {
      if (new URL(request.url()).origin !== origin) foreign.push(request.url());
    });
    await page.route((url) => new URL(url).origin !== origin, (route) => route.abort());
    await page.goto(server.url, { waitUntil: "load" });
    await page.waitForTimeout(200);
    const line = await status(page);
    assert.match(line.text, /^Mode navigateur démo:/);
    assert.equal(line.tone, "warn");
    assert.equal(await page.evaluate(() => typeof window.__KELVANOR_TEST__.setWorkspaceTab), "function");
    // Only the maker's public release feed may be read directly.
    for (const url of foreign) assert.match(url, /release\.json$/);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("automation hook", () => {
  test("a value already stored under the hook's name before start-up stays", async () => {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      window.__KELVANOR_TEST__ = { earlier: true };
    });
    await page.goto(server.url, { waitUntil: "load" });
    assert.deepEqual(await page.evaluate(() => window.__KELVANOR_TEST__), { earlier: true });
    await page.close();
  });
});

describe("direct handlers", () => {
  test("Enter in the board key field while the observe button is disabled is left alone", async () => {
    const { page } = await openShellPage();
    const prevented = await page.evaluate(() => {
      const field = document.getElementById("boardObserverApiKey");
      document.getElementById("observeBoardBtn").disabled = true;
      const event = new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true });
      field.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, false);
    await page.close();
  });

  test("the empty entry of the section picker changes nothing", async () => {
    const { page } = await openShellPage();
    await page.click("#workspaceTestsBtn");
    const before = await page.evaluate(() => [document.getElementById("appShell").dataset.workspaceSection, localStorage.getItem("kelvanor-local-tarvelo-workspace-sections")]);
    await page.evaluate(() => {
      const select = document.getElementById("workspaceSectionSelect");
      select.add(new Option("", ""));
      select.value = "";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    const after = await page.evaluate(() => [document.getElementById("appShell").dataset.workspaceSection, localStorage.getItem("kelvanor-local-tarvelo-workspace-sections")]);
    assert.deepEqual(after, before);
    await page.close();
  });
});

describe("clipboard", () => {
  // The clipboard is replaced in the page: one that writes, one that refuses
  // as a web view without focus does, and none at all.
  const cases = [
    { clipboard: "writes", expected: { text: "Commande Ollama copiée", tone: "ok", children: 0 }, written: ["ollama run qwen3:8b"] },
    { clipboard: "refuses", expected: { text: "Copie impossible : Document is not focused.", tone: "bad", children: 0 }, written: [] },
    { clipboard: "absent", expected: { text: "Copie impossible : presse-papiers indisponible", tone: "bad", children: 0 }, written: [] },
  ];
  for (const { clipboard, expected, written } of cases) {
    test(`a copy command whose clipboard ${clipboard} says so on the status line`, async () => {
      const { page, errors } = await openShellPage();
      await page.evaluate((mode) => {
        window.__written = [];
        const fake =
          mode === "absent"
            ? undefined
            : {
                writeText: (text) => {
                  if (mode === "refuses") return Promise.reject(new DOMException("Document is not focused.", "NotAllowedError"));
                  window.__written.push(text);
                  return Promise.resolve();
                },
              };
        Object.defineProperty(navigator, "clipboard", { configurable: true, get: () => fake });
      }, clipboard);
      await clickCreated(page, '<button data-copy-command="ollama run qwen3:8b">Copier</button>', "[data-copy-command]");
      await page.waitForTimeout(50);
      assert.deepEqual(await status(page), expected);
      assert.deepEqual(await page.evaluate(() => window.__written), written);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
