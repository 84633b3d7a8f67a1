// A small W3C WebDriver client for the real window: starts Xvfb on a free
// display, WebKitWebDriver on a free port, and a session whose browser is our
// executable started with --automation. Everything lives in a temporary
// folder (HOME, XDG folders) and ends with the test.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, chmodSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const REQUEST_TIMEOUT_MS = 60_000;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display itself and writes its number on fd 3.
export function startXvfb() {
  return new Promise((resolve, reject) => {
    const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 20_000);
    child.on("error", reject);
    child.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve({ display: ":" + text.trim(), stop: () => child.kill("SIGTERM") });
      }
    });
  });
}

export function makeSandboxHome() {
  const root = mkdtempSync(join(tmpdir(), "kelvanor-e2e-"));
  mkdirSync(join(root, "runtime"), { mode: 0o700 });
  return {
    root,
    env: {
      HOME: root,
      XDG_DATA_HOME: join(root, "data"),
      XDG_CONFIG_HOME: join(root, "config"),
      XDG_CACHE_HOME: join(root, "cache"),
      XDG_RUNTIME_DIR: join(root, "runtime"),
    },
    // A desktop portal may have mounted a folder in the runtime folder;
    // what cannot be removed is left to the system's temporary cleanup.
    remove: () => {
      try {
        rmSync(root, { recursive: true, force: true });
      } catch {}
    },
  };
}

// A wrapper that runs `binary` and records its exit code, since the driver,
// not the test, is the parent of the browser process.
export function exitRecordingWrapper(root, binary) {
  const wrapper = join(root, "run-window.sh");
  const exitFile = join(root, "exit-code");
  writeFileSync(wrapper, `#!/bin/sh\n"${binary}" "$@"\necho $? > "${exitFile}"\n`);
  chmodSync(wrapper, 0o755);
  return {
    wrapper,
    async exitCode(timeoutMs = 20_000) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        if (existsSync(exitFile)) {
          const text = readFileSync(exitFile, "utf8").trim();
          if (text) return Number(text);
        }
        await sleep(100);
      }
      return undefined;
    },
  };
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const text = await response.text();
  const data = text ? JSON.parse(text) : {};
  if (!response.ok) {
    const error = new Error(`${method} ${path}: ${data.value?.error} ${data.value?.message}`);
    error.webdriver = data.value;
    throw error;
  }
  return data.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }
  execute(script, args = []) {
    return this.command("POST", "/execute/sync", { script, args });
  }
  // The script's last argument is the callback that ends it.
  executeAsync(script, args = []) {
    return this.command("POST", "/execute/async", { script, args });
  }
  url() {
    return this.command("GET", "/url");
  }
  navigate(url) {
    return this.command("POST", "/url", { url });
  }
  windowRect() {
    return this.command("GET", "/window/rect");
  }
  closeWindow() {
    return this.command("DELETE", "/window");
  }
  end() {
    return request(this.base, "DELETE", `/session/${this.id}`).catch(() => {});
  }
}

// Starts the display, the driver and one session. `env` is added to the
// window's environment (through the driver, which starts it).
// `home` (from makeSandboxHome) is kept when given, so a second window can
// see what the first one stored.
export async function startWindow({ binary, args = ["--automation"], env = {}, home: givenHome }) {
  const xvfb = await startXvfb();
  const home = givenHome ?? makeSandboxHome();
  const port = await freePort();
  const windowEnv = {
    ...process.env,
    ...home.env,
    DISPLAY: xvfb.display,
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    ...env,
  };
  delete windowEnv.WAYLAND_DISPLAY;
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: windowEnv, stdio: ["ignore", "ignore", "pipe"] });
  let driverErrors = "";
  driver.stderr.on("data", (chunk) => (driverErrors += chunk.toString()));
  const base = `http://127.0.0.1:${port}`;
  const stopAll = async () => {
    driver.kill("SIGTERM");
    xvfb.stop();
    if (!givenHome) home.remove();
  };
  try {
    const ready = Date.now() + 20_000;
    for (;;) {
      try {
        await request(base, "GET", "/status");
        break;
      } catch (error) {
        if (Date.now() > ready) throw new Error("WebKitWebDriver did not start: " + driverErrors);
        await sleep(100);
      }
    }
    const recorder = exitRecordingWrapper(home.root, binary);
    const created = await request(base, "POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: recorder.wrapper, args } },
      },
    });
    const session = new Session(base, created.sessionId);
    return {
      session,
      display: xvfb.display,
      driverPid: driver.pid,
      home,
      exitCode: recorder.exitCode,
      async stop() {
        await session.end();
        await stopAll();
      },
    };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

// Runs `fn` until it returns a truthy value or the time runs out.
export async function waitFor(fn, timeoutMs = 20_000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await sleep(stepMs);
  }
  return last;
}
