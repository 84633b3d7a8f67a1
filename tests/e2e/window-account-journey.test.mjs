// The shipped program under Xvfb against a loopback maker's service: pairing
// through the poll, saving this PC, sharing its report (the browser opener is
// a stub on a private PATH that records its address), the account's machines,
// deleting one and disconnecting. The token never reaches the page.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startMakerWindow } from "./support/maker-window.mjs";
import { waitFor } from "./support/webdriver.mjs";

const TOKEN = "tok-e2e-9f3";
const APP_ID = "fr.kelvanor.localtarvelo";
const UPDATES = {
  ok: true,
  updates: [{ machine_id: 42, name: "PC e2e", gpu_name: "GPU e2e", ram_gb: 16, score: { score: 71 }, new_models: [{ name: "<b>Qwen</b>" }] }],
};

const text = (id) => `return document.getElementById(${JSON.stringify(id)})?.textContent ?? null;`;
const click = (selector) => `document.querySelector(${JSON.stringify(selector)}).click();`;
const enabled = (id) => `return document.getElementById(${JSON.stringify(id)})?.disabled === false;`;

let rig;
let window;
let maker;
let home;
const opened = () => rig.opened();

before(async () => {
  rig = await startMakerWindow({
    "POST /api/desktop/pair/start": { body: { code: "AB12", poll_token: "poll-1", authorize_url: "/desktop/pair?code=AB12" } },
    "POST /api/desktop/pair/claim": [
      { body: { status: "pending" } },
      { body: { status: "approved", desktop_token: TOKEN, account_email: "e2e@test.example", account_url: "/compte" } },
    ],
    "POST /api/desktop/sync": { body: { machine: { id: 42, name: "PC e2e" }, sarvolen_url: "/s/42" } },
    "POST /api/account/machines/42/share": { body: { ok: true, share_url: "/r/e2e" } },
    "GET /api/desktop/updates": [{ body: UPDATES }, { body: { ok: true, updates: [] } }],
    "DELETE /api/account/machines/42": { body: { ok: true, deleted: true, machine_id: 42 } },
    "POST /api/desktop/token/revoke": { body: { ok: true } },
  });
  ({ window, maker, home } = rig);
});

after(async () => {
  await rig?.stop();
});

test("pair, save, share, list, delete and disconnect against the service", async () => {
  const { session } = window;
  assert.ok(await waitFor(async () => (await session.execute(text("syncState"))) === "non connecté"));

  // Pairing: the approval page opens in the browser, the poll's second
  // claim brings the token.
  await session.execute(click("#pairBtn"));
  assert.ok(await waitFor(async () => (await session.execute(text("syncState"))) === "connecté", 30_000), "the poll linked the account");
  assert.deepEqual(opened(), [`${maker.origin}/desktop/pair?code=AB12`]);
  assert.match(await session.execute(text("pairBox")), /e2e@test\.example/);
  const authFile = join(home.env.XDG_DATA_HOME, APP_ID, "desktop-auth.json");
  const stored = readFileSync(authFile, "utf8");
  assert.equal(stored.includes(TOKEN), false, "the token is stored sealed");
  assert.equal(JSON.stringify(await session.executeAsync(`const done = arguments[0];
    window.__KELVANOR_SHELL__.core.invoke("get_desktop_auth", {}).then(done, done);`)).includes(TOKEN), false);

  // Save this PC once the scan is there.
  await session.execute(click("#prepareBtn"));
  assert.ok(await waitFor(() => session.execute(enabled("syncBtn")), 120_000), "the scan enabled the save");
  await session.execute(click("#syncBtn"));
  assert.ok(await waitFor(async () => (await session.execute(text("syncState"))) === "synchronisé"));
  const sync = maker.requests.find((request) => request.key === "POST /api/desktop/sync");
  assert.equal(sync.headers.authorization, `Bearer ${TOKEN}`);
  assert.equal("observed_at_ms" in JSON.parse(sync.body), false);
  assert.match(await session.execute(text("syncResult")), /PC e2e/);

  // Share: the report address opens in the browser.
  await session.execute(click("#shareReportBtn"));
  assert.ok(await waitFor(() => opened().includes(`${maker.origin}/r/e2e`)), "the report opened");

  // The account's machines, drawn as text.
  await session.execute(click("#refreshUpdatesBtn"));
  assert.ok(await waitFor(async () => /PC e2e - 71\/100/.test(await session.execute(text("updatesList")))));
  assert.equal(await session.execute(`return document.querySelectorAll("#updatesList b").length;`), 0);

  // Delete after the page's confirmation, then the list is empty again.
  await session.execute(`window.confirm = () => true; ${click('[data-delete-machine="42"]')}`);
  assert.ok(
    await waitFor(async () => /Aucune machine synchronisée/.test(await session.execute(text("updatesList")))),
    "the list was reloaded after the deletion",
  );
  assert.ok(maker.requests.some((request) => request.key === "DELETE /api/account/machines/42"));
  assert.equal(await session.execute(`return document.getElementById("shareReportBtn").disabled;`), true);

  // Disconnect: the service revokes, the link goes.
  await session.execute(click("#disconnectBtn"));
  assert.ok(await waitFor(async () => (await session.execute(text("syncState"))) === "non connecté"));
  assert.equal(await session.execute(text("statusText")), "Compte desktop deconnecte");
  assert.equal(existsSync(authFile), false);
  assert.equal(existsSync(`${authFile}.lock`), false, "the link's lock file goes with it");
  const revoke = maker.requests.find((request) => request.key === "POST /api/desktop/token/revoke");
  assert.equal(revoke.headers.authorization, `Bearer ${TOKEN}`);
});
