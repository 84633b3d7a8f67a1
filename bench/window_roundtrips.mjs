// See window_roundtrips.sh. Round trips page -> backend -> page through the
// shell's invoke, in the real window, with a small and a 64 KiB argument.
import { existsSync } from "node:fs";
import { join, resolve } from "node:path";
import { startWindow, waitFor } from "../tests/e2e/support/webdriver.mjs";

const buildDir = resolve(process.argv[2] ?? "build-release");
const binary = join(buildDir, "kelvanor-window-test");
const calls = Number(process.env.CALLS ?? 2000);

if (!existsSync(binary)) {
  console.log(`build ${binary} first`);
  process.exit(1);
}

const window = await startWindow({ binary });
try {
  const { session } = window;
  await waitFor(() => session.execute("return !!window.__KELVANOR_SHELL__;"));
  for (const [label, bytes] of [["small argument", 16], ["64 KiB argument", 64 * 1024]]) {
    const perSecond = await session.executeAsync(
      `const [calls, bytes, done] = arguments;
       const value = "x".repeat(bytes);
       const invoke = window.__KELVANOR_SHELL__.core.invoke;
       (async () => {
         for (let i = 0; i < 50; i++) await invoke("test_echo", { value });
         const started = performance.now();
         for (let i = 0; i < calls; i++) await invoke("test_echo", { value });
         done(calls / ((performance.now() - started) / 1000));
       })().catch((error) => done(-1));`,
      [calls, bytes],
    );
    console.log(`window round trips, ${label}: ${perSecond.toFixed(0)} per second (${calls} sequential calls)`);
  }
} finally {
  await window.stop();
}
