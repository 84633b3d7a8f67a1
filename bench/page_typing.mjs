// Keystroke to paint in the fields typed most: the stack arena's name, a
// stage's version, its costs and observations, and the board's address, in
// Chromium on the built page with the CPU slowed four times (a loaded
// machine; KELVANOR_BENCH_CPU_SLOWDOWN sets another factor). Each key is a
// real key press; the time runs from its keydown to the first frame drawn
// after its input, and every DOM change the key made outside its own field
// (and the line under it) is counted.
import { launchChromium } from "../tests/e2e/support/chromium.mjs";
import { startStaticServer } from "../tests/e2e/support/static-server.mjs";
import { TYPED_FIELDS, openTypingPage, typeIntoProbed } from "../tests/e2e/support/typing-probe.mjs";

const KEYS = Number(process.env.KELVANOR_BENCH_KEYS || 40);
const SLOWDOWN = Number(process.env.KELVANOR_BENCH_CPU_SLOWDOWN || 4);
const webDir = process.env.KELVANOR_WEB_DIR;

const server = await startStaticServer({ root: webDir });
const browser = await launchChromium();
const rows = [];
try {
  for (const [name, selector, panel] of TYPED_FIELDS) {
    const { page, errors } = await openTypingPage(browser, server.url, panel);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: SLOWDOWN });
    const { samples, outside } = await typeIntoProbed(page, selector, KEYS);
    if (errors.length > 0) throw new Error(`the page failed while typing: ${errors[0]}`);
    samples.sort((a, b) => a - b);
    rows.push({ name, median: samples[Math.floor(samples.length / 2)], max: samples.at(-1), outside: Math.max(...outside) });
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
for (const row of rows) {
  console.log(
    `${row.name}: keystroke -> paint over ${KEYS} keys at ${SLOWDOWN}x CPU: median ${row.median.toFixed(1)} ms, max ${row.max.toFixed(1)} ms, ` +
      `at most ${row.outside} DOM changes outside the field per key`,
  );
}
