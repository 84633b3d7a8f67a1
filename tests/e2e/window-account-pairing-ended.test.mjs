// The shipped program under Xvfb against a loopback maker's service whose
// claim ends the wait without a token (an expired pairing, an empty reply):
// the window must not call that a connection, and stops asking.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startMakerWindow } from "./support/maker-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const APP_ID = "fr.kelvanor.localtarvelo";
const ENDED = "Connexion expirée ou refusée : recommence la connexion.";

const text = (id) => `return document.getElementById(${JSON.stringify(id)})?.textContent ?? null;`;
const statusLine = `const line = document.getElementById("statusText"); return { text: line.textContent, tone: line.getAttribute("class") };`;

let rig;
before(async () => {
  rig = await startMakerWindow({
    "POST /api/desktop/pair/start": { body: { code: "AB12", poll_token: "poll-1", authorize_url: "/desktop/pair?code=AB12" } },
    "POST /api/desktop/pair/claim": [{ body: { status: "expired" } }, { body: {} }],
  });
});

after(async () => {
  await rig?.stop();
});

test("a claim that ends the wait without a token says so in red and stops the poll", async () => {
  const { session } = rig.window;
  const claims = () => rig.maker.requests.filter((request) => request.key === "POST /api/desktop/pair/claim").length;
  assert.ok(await waitFor(async () => (await session.execute(text("syncState"))) === "non connecté"));
  for (const [round, reply] of ["expired", "empty"].entries()) {
    await session.execute(`document.getElementById("pairBtn").click();`);
    assert.ok(await waitFor(async () => claims() === round + 1, 30_000), `the poll claimed (${reply})`);
    assert.ok(
      await waitFor(async () => (await session.execute(statusLine)).text === ENDED),
      `the end is said (${reply}): ${JSON.stringify(await session.execute(statusLine))}`,
    );
    assert.deepEqual(await session.execute(statusLine), { text: ENDED, tone: "bad" });
    assert.equal(await session.execute(text("syncState")), "non connecté");
    assert.match(await session.execute(text("pairBox")), /Compte non connecté/);
    assert.equal(await session.execute(`return document.getElementById("claimBtn").disabled;`), true);
    // The poll ticks every 3 s: two more ticks' time brings no claim.
    await new Promise((resolve) => setTimeout(resolve, 7_000));
    assert.equal(claims(), round + 1, `the poll stopped (${reply})`);
  }
  assert.equal(existsSync(join(rig.home.env.XDG_DATA_HOME, APP_ID, "desktop-auth.json")), false);
});
