// What the kept journey keeps of the Planka fields and what the user reads
// after a restart.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { keptPlankaBoard, plankaFieldsFrom, resumedJourneyStatus } from "../../src/app/journey/kept-journey-text.js";

describe("the Planka fields kept", () => {
  test("the address and the board id, trimmed, never the key; nothing when both are empty", () => {
    const cases = [
      [{ url: " http://127.0.0.1:3000/ ", boardId: " 42 ", apiKey: "secret" }, { base_url: "http://127.0.0.1:3000/", board_id: "42" }],
      [{ url: "", boardId: "7" }, { base_url: "", board_id: "7" }],
      [{ url: "  ", boardId: "" }, null],
      [{ url: undefined, boardId: 5 }, null],
    ];
    for (const [fields, kept] of cases) {
      assert.deepEqual(keptPlankaBoard(fields), kept, JSON.stringify(fields));
      assert.doesNotMatch(JSON.stringify(keptPlankaBoard(fields)), /secret/);
    }
  });

  test("a kept record of the wrong shape gives empty fields", () => {
    assert.deepEqual(plankaFieldsFrom({ base_url: "https://p.example/", board_id: "b" }), { url: "https://p.example/", boardId: "b" });
    for (const value of [null, "x", { base_url: 3, board_id: ["b"] }]) assert.deepEqual(plankaFieldsFrom(value), { url: "", boardId: "" });
  });
});

describe("the status after a restart", () => {
  test("what came back, what did not and why, and a file that cannot be read", () => {
    const cases = [
      [{ restored: [], refused: {} }, { text: "", tone: "" }],
      [
        { restored: ["scan", "image_benchmark", "planka_board"], refused: {} },
        {
          text: "Parcours repris après redémarrage : le dernier scan, le benchmark IA Image et l'adresse et le board Planka. Relance l'analyse si le PC a changé.",
          tone: "ok",
        },
      ],
      [
        { restored: ["planka_board"], refused: { scan: "Le dernier scan n'est pas gardé : scan illisible." } },
        { text: "Parcours repris après redémarrage : l'adresse et le board Planka. Non repris : Le dernier scan n'est pas gardé : scan illisible.", tone: "warn" },
      ],
      [{ restored: [], refused: {}, error: "Parcours gardé illisible : JSON invalide." }, { text: "Parcours gardé illisible : JSON invalide.", tone: "warn" }],
    ];
    for (const [outcome, status] of cases) assert.deepEqual(resumedJourneyStatus(outcome), status);
  });
});
