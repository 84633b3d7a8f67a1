// The real window under Xvfb, driven through WebKitWebDriver: the page from
// the app's own origin, the command road of each kind, events, the origin
// rules, persistence of local storage, and the exit codes.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { join } from "node:path";
import { createServer } from "node:http";
import { startWindow, makeSandboxHome, waitFor } from "./support/webdriver.mjs";

const buildDir = process.env.KELVANOR_BUILD_DIR ?? join(process.cwd(), "build");
const windowBinary = process.env.KELVANOR_WINDOW_TEST_BINARY ?? join(buildDir, "kelvanor-window-test");
const shippedBinary = process.env.KELVANOR_BINARY ?? join(buildDir, "kelvanor-local-tarvelo");

// Calls a command from the page and reports how its promise settled.
const INVOKE = `
  const [name, args, done] = arguments;
  window.__KELVANOR_SHELL__.core.invoke(name, args).then(
    (value) => done({ ok: true, value }),
    (error) => done({ ok: false, error }));`;

describe("window shell", () => {
  let window;
  before(async () => {
    window = await startWindow({ binary: windowBinary });
  });
  after(async () => {
    await window?.stop();
  });
  const invoke = (name, args) => window.session.executeAsync(INVOKE, [name, args]);

  test("one window titled with the product name at 1180x780", async () => {
    const rect = await window.session.windowRect();
    assert.equal(rect.width, 1180);
    assert.equal(rect.height, 780);
    const tree = execFileSync("xwininfo", ["-root", "-tree", "-display", window.display]).toString();
    assert.match(tree, /"Kelvanor Local Tarvelo"/);
  });

  test("the window carries the program's icon, from 16 to 256 pixels", async () => {
    const env = { ...process.env, DISPLAY: window.display };
    const id = execFileSync("xdotool", ["search", "--name", "^Kelvanor Local Tarvelo$"], { env }).toString().trim().split("\n")[0];
    const icon = execFileSync("xprop", ["-id", id, "-notype", "32c", "_NET_WM_ICON"], { env, maxBuffer: 64 << 20 }).toString();
    // The property lists each image as its width, its height, then its pixels.
    const values = icon.slice(icon.indexOf("=") + 1).split(",").map(Number);
    const sizes = [];
    for (let at = 0; at + 1 < values.length; at += 2 + values[at] * values[at + 1]) sizes.push(values[at]);
    assert.deepEqual(sizes, [16, 24, 32, 48, 64, 128, 256]);
  });

  test("the page comes from the app origin with only invoke, listen and the service origin exposed", async () => {
    assert.match(await window.session.url(), /^kelvanor:\/\/app\//);
    const shape = await window.session.execute(`
      const shell = window.__KELVANOR_SHELL__;
      return [Object.keys(shell), Object.keys(shell.core), Object.keys(shell.event), Object.keys(shell.config),
              typeof shell.config.serviceOrigin, typeof crypto.subtle?.digest, typeof localStorage.setItem];`);
    assert.deepEqual(shape, [["core", "event", "config"], ["invoke"], ["listen"], ["serviceOrigin"], "string", "function", "function"]);
  });

  test("unknown names are rejected by the shell, names compared exactly", async () => {
    for (const name of ["no_such_command", "TEST_ECHO", "test_echo ", ""]) {
      assert.deepEqual(await invoke(name, {}), { ok: false, error: `Command ${name} not found` });
    }
  });

  test("each kind answers; an error string rejects unchanged", async () => {
    const value = { texte: "é \"guillemets\" </script>", n: [1, 2.5, null] };
    assert.deepEqual(await invoke("test_echo", { value }), {
      ok: true, value: { echo: value, kind: "synchronous" } });
    assert.deepEqual(await invoke("test_delayed_echo", { value, delayMs: 50 }), {
      ok: true, value: { echo: value, kind: "asynchronous" } });
    assert.deepEqual(await invoke("test_blocking_wait", { delayMs: 10 }), {
      ok: true, value: { waited_ms: 10, kind: "blocking" } });
    const message = "Échec: <b>balise</b> ${pas un gabarit} \\ \"fin\"";
    assert.deepEqual(await invoke("test_error", { message }), { ok: false, error: message });
  });

  test("a decode failure names the key and the command", async () => {
    assert.deepEqual(await invoke("test_delayed_echo", {}), {
      ok: false,
      error: "invalid args `value` for command `test_delayed_echo`: command test_delayed_echo missing required key value",
    });
  });

  test("a blocking command leaves the page free for other calls", async () => {
    const order = await window.session.executeAsync(`
      const done = arguments[0];
      const invoke = window.__KELVANOR_SHELL__.core.invoke;
      const order = [];
      const slow = invoke("test_blocking_wait", { delayMs: 2000 }).then(() => order.push("blocking"));
      const quick = invoke("test_echo", { value: 1 }).then(() => order.push("synchronous"));
      const task = invoke("test_delayed_echo", { value: 2 }).then(() => order.push("asynchronous"));
      Promise.all([slow, quick, task]).then(() => done(order));`);
    assert.equal(order.at(-1), "blocking");
    assert.deepEqual(order.slice(0, 2).sort(), ["asynchronous", "synchronous"]);
  });

  test("an emitted event reaches every listener as data", async () => {
    const payload = { message: "ligne </script><img src=x onerror=alert(1)>", done: false };
    const received = await window.session.executeAsync(`
      const [payload, done] = arguments;
      const seen = [];
      const listen = window.__KELVANOR_SHELL__.event.listen;
      Promise.all([
        listen("ollama-install-progress", (e) => seen.push(["a", e.event, e.payload])),
        listen("ollama-install-progress", (e) => seen.push(["b", e.event, e.payload])),
      ]).then(() => window.__KELVANOR_SHELL__.core.invoke("test_emit",
          { event: "ollama-install-progress", payload }))
        .then(() => {
          const wait = () => seen.length >= 2 ? done(seen) : setTimeout(wait, 20);
          wait();
        });`, [payload]);
    assert.deepEqual(received.sort(), [
      ["a", "ollama-install-progress", payload],
      ["b", "ollama-install-progress", payload],
    ]);
  });

  test("the content policy blocks inline scripts added to the page", async () => {
    const ran = await window.session.executeAsync(`
      const done = arguments[0];
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.head.appendChild(script);
      setTimeout(() => done(window.__inlineRan === true), 100);`);
    assert.equal(ran, false);
  });

  test("navigations and new windows outside the app origin are refused", async () => {
    // A second origin that does answer, so only the guard can keep the page home.
    let hits = 0;
    const outside = createServer((request, response) => {
      hits += 1;
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<!doctype html><title>dehors</title>");
    });
    await new Promise((resolve) => outside.listen(0, "127.0.0.1", resolve));
    const away = `http://127.0.0.1:${outside.address().port}/`;
    try {
      const refusedOf = async (uri) => {
        const seen = await invoke("test_refused_navigations", {});
        return seen.ok && seen.value.includes(uri);
      };
      await window.session.execute(`location.href = arguments[0]; return null;`, [away]);
      assert.equal(await waitFor(() => refusedOf(away)), true);
      const opened = await window.session.execute(`return window.open(arguments[0]) === null;`, [away]);
      assert.equal(opened, true);
      // A click is a user gesture, so a link aimed at a new window reaches the
      // window's decision instead of the script pop-up blocker.
      const popup = `${away}popup`;
      await window.session.execute(`
        const link = document.createElement("a");
        link.id = "outside-link";
        link.href = arguments[0];
        link.target = "_blank";
        link.textContent = "dehors";
        link.style.cssText = "position:fixed;top:0;left:0;z-index:2147483647;padding:20px;background:#fff";
        document.body.appendChild(link);
        return null;`, [popup]);
      const found = await window.session.command("POST", "/element", { using: "css selector", value: "#outside-link" });
      await window.session.command("POST", `/element/${Object.values(found)[0]}/click`, {});
      assert.equal(await waitFor(() => refusedOf(popup)), true);
      assert.match(await window.session.url(), /^kelvanor:\/\/app\//);
      const handles = await window.session.command("GET", "/window/handles");
      assert.equal(handles.length, 1);
      assert.equal(hits, 0);
    } finally {
      await new Promise((resolve) => outside.close(resolve));
    }
  });

  test("closing the window ends the process with 0", async () => {
    await window.session.closeWindow();
    assert.equal(await window.exitCode(), 0);
  });
});

test("local storage is kept between runs", async () => {
  const home = makeSandboxHome();
  try {
    const first = await startWindow({ binary: windowBinary, home });
    try {
      await first.session.execute(`localStorage.setItem("kelvanor.test.v1", "gardé"); return null;`);
      await first.session.closeWindow();
      assert.equal(await first.exitCode(), 0);
    } finally {
      await first.stop();
    }
    const second = await startWindow({ binary: windowBinary, home });
    try {
      const kept = await waitFor(() => second.session.execute(`return localStorage.getItem("kelvanor.test.v1");`));
      assert.equal(kept, "gardé");
    } finally {
      await second.stop();
    }
  } finally {
    home.remove();
  }
});

test("without a display the program reports the failure and ends with 101", async () => {
  const home = makeSandboxHome();
  try {
    const env = { ...process.env, ...home.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(shippedBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk.toString()));
    const code = await new Promise((resolve) => child.on("exit", resolve));
    assert.equal(code, 101);
    assert.match(stderr, /^error while running Kelvanor Local Tarvelo: /);
  } finally {
    home.remove();
  }
});
