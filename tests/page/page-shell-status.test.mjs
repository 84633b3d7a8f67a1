// Status line tones, badge tones, the Tolvenar step summary and the console's
// line folding, on tables of cases.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  cleanConsoleLine,
  foldOperationLine,
  frenchPullProgress,
  operationOutputLines,
  operationProgressKey,
  pageDownloadStatus,
  pullFailureStatusText,
  panelStatusTone,
  statusClassForKind,
  stripOperationKey,
  tolvenarExecutionSummary,
} from "../../src/app/shell/status-core.js";

describe("status line tone", () => {
  const cases = [
    ["ok", "ok"],
    ["good", "ok"],
    ["warn", "warn"],
    ["bad", "bad"],
    ["error", "bad"],
    ["", ""],
    [undefined, ""],
    ["info", ""],
    ["constructor", ""],
  ];
  for (const [kind, expected] of cases) {
    test(`${String(kind)} -> "${expected}"`, () => assert.equal(statusClassForKind(kind), expected));
  }
});

describe("badge tone", () => {
  const cases = [
    ["0 bloqué", "error"],
    ["Échec du test", "error"],
    ["API INDISPONIBLE", "error"],
    ["modèle incompatible", "error"],
    ["non connecté", "action"],
    ["Analyse requise", "action"],
    ["0 modèle", "action"],
    ["0", "action"],
    ["  0  ", "action"],
    ["inactive", "action"],
    ["À installer", "action"],
    ["aucune carte", "action"],
    ["3 modèles installés", "ready"],
    ["87/100", "ready"],
    ["Prêt", "ready"],
    ["profil prêt", "ready"],
    ["0/2 carte", "neutral"],
    ["10 modèles", "neutral"],
    ["désactivée", "neutral"],
    ["en cours", "neutral"],
    ["non", "neutral"],
    ["87/100 bloqué", "error"],
    ["", "neutral"],
    ["   ", "neutral"],
  ];
  for (const [text, expected] of cases) {
    test(`"${text}" -> ${expected}`, () => assert.equal(panelStatusTone(text), expected));
  }
  test("no argument is neutral", () => assert.equal(panelStatusTone(), "neutral"));
});

describe("Tolvenar six-step summary", () => {
  const cases = [
    ["one refusal, two verified", ["refusé", "scellée localement", "chromium vérifié", "", "", ""], "1 étape à corriger", "error"],
    ["two errors take the plural", ["erreur", "indisponible", "", "", "", ""], "2 étapes à corriger", "error"],
    ["busy beats verified", ["scellée localement", "préparation locale", "", "", "", ""], "opération locale en cours", "action"],
    ["verified and pending", ["scellée localement", "holdout vérifié", "non vérifié", "", "", ""], "2/6 vérifiées · 1 à préparer", "action"],
    ["verified only", ["scellée localement", "", "", "", "", ""], "1/6 étapes vérifiées", "ready"],
    ["nothing matched", ["", "", "", "", "", ""], "6 étapes avancées", "neutral"],
    ["missing badges count as empty", [], "6 étapes avancées", "neutral"],
    ["case folded in French", ["CHROMIUM VÉRIFIÉ", "", "", "", "", ""], "1/6 étapes vérifiées", "ready"],
  ];
  for (const [name, texts, text, tone] of cases) {
    test(name, () => assert.deepEqual(tolvenarExecutionSummary(texts), { text, tone }));
  }
});

describe("cleaning a console line", () => {
  const ESC = "\u001b";
  const cases = [
    ["colour codes", `${ESC}[32mok${ESC}[0m`, "ok"],
    ["cursor sequences", `${ESC}[?25lpulling${ESC}[?25h`, "pulling"],
    ["remains without escape", "[2K[1Gpulling manifest", "pulling manifest"],
    ["bracketed number goes", "[12] étape", "étape"],
    ["step count stays", "[3/5] étape", "[3/5] étape"],
    ["controls removed", "a\u0000b\u0007c\u007fd", "abcd"],
    ["replacement character", "caf\uFFFDé", "café"],
    ["block characters", "pulling ▕████▏ 42%", "pulling ████ 42%"],
    ["white space runs", "  a \t\r\n  b  ", "a b"],
    ["only escapes and blocks", `${ESC}[2K▕▏${ESC}[1G`, ""],
    ["null", null, ""],
  ];
  for (const [name, input, expected] of cases) {
    test(name, () => assert.equal(cleanConsoleLine(input), expected));
  }
});

describe("progress keys", () => {
  const cases = [
    ["pulling manifest", "ollama", "ollama:pulling-manifest"],
    ["Verifying SHA256 digest", "stdout", "ollama:verifying-sha256"],
    ["writing manifest", "stderr", "ollama:writing-manifest"],
    ["removing any unused layers", "ollama", "ollama:removing-unused-layers"],
    ["pulling 8934d96d3f08: 42% ▕██", "ollama", "ollama:pulling:8934d96d3f08"],
    ["pulling 8934d96: 42%", "ollama", ""],
    ["pulling manifest", "info", ""],
    ["pulling manifest", "", ""],
    ["success", "ollama", ""],
  ];
  for (const [message, kind, key] of cases) {
    test(`${kind || "(none)"}: ${message}`, () => assert.equal(operationProgressKey(message, kind), key));
  }
});

describe("a pull's progress in French units", () => {
  const cases = [
    ["pulling 6e4c38e1172f: 49% ██ 330 MB/1.3 GB 26 MB/s 8m23s", "pulling 6e4c38e1172f: 49 % ██ 330 Mo/1,3 Go 26 Mo/s 8m23s"],
    ["pulling 8eeb52dfb3bb: 100% 1.2 KB", "pulling 8eeb52dfb3bb: 100 % 1,2 Ko"],
    ["pulling 1b2d3e4f5a6b: 3% 512 B/1024 B", "pulling 1b2d3e4f5a6b: 3 % 512 o/1\u00a0024 o"],
    ["pulling 9f8e7d6c5b4a: 0% 0 B/4.7 GB", "pulling 9f8e7d6c5b4a: 0 % 0 o/4,7 Go"],
  ];
  for (const [input, expected] of cases) test(input, () => assert.equal(frenchPullProgress(input), expected));

  test("only a layer's progress line is rewritten", () => {
    const buffers = { lastLine: "", lines: [], consoleLines: [] };
    assert.equal(foldOperationLine(buffers, "Taille 1.3 GB annoncée", "info").consoleLines[0], "[info] Taille 1.3 GB annoncée");
  });
});

describe("folding console lines", () => {
  const empty = () => ({ lastLine: "", lines: [], consoleLines: [] });
  const feed = (messages) =>
    messages.reduce((buffers, [message, kind]) => foldOperationLine(buffers, message, kind) ?? buffers, empty());

  test("a manifest, forty percentage lines and a verify line fold into three lines", () => {
    const layer = "8934d96d3f08";
    const messages = [["pulling manifest", "ollama"]];
    for (let percent = 1; percent <= 40; percent += 1) messages.push([`pulling ${layer}: ${percent}% ▕██▏ 1.2 GB/2.0 GB`, "ollama"]);
    messages.push(["verifying sha256 digest", "ollama"]);
    const shown = feed(messages).consoleLines.map(stripOperationKey);
    assert.deepEqual(shown, [
      "[ollama] pulling manifest",
      `[ollama] pulling ${layer}: 40 % ██ 1,2 Go/2,0 Go`,
      "[ollama] verifying sha256 digest",
    ]);
  });

  test("the same progress text of kind info is never folded", () => {
    const shown = feed([
      ["pulling 8934d96d3f08: 1%", "info"],
      ["pulling 8934d96d3f08: 2%", "info"],
    ]).consoleLines;
    assert.deepEqual(shown, ["[info] pulling 8934d96d3f08: 1%", "[info] pulling 8934d96d3f08: 2%"]);
  });

  test("an immediate repeat is dropped, a later one is kept", () => {
    const shown = feed([
      ["a", "info"],
      ["a", "info"],
      ["b", "info"],
      ["a", "info"],
      ["a", ""],
    ]).consoleLines;
    assert.deepEqual(shown, ["[info] a", "[info] b", "[info] a", "a"]);
  });

  test("a message that cleans to nothing adds nothing", () => {
    assert.equal(foldOperationLine(empty(), "\u001b[2K▕▏", "ollama"), null);
  });

  test("caps: 121 lines keep the last 120 in the console and 40 in the monitor", () => {
    const messages = Array.from({ length: 121 }, (_, index) => [`ligne ${index}`, "info"]);
    const buffers = feed(messages);
    assert.equal(buffers.consoleLines.length, 120);
    assert.equal(buffers.consoleLines[0], "[info] ligne 1");
    assert.equal(buffers.lines.length, 40);
    assert.equal(buffers.lines[0], "[info] ligne 81");
  });

  test("keys are hidden only when a second bracketed part follows", () => {
    assert.equal(stripOperationKey("[ollama:pulling-manifest][ollama] pulling manifest"), "[ollama] pulling manifest");
    assert.equal(stripOperationKey("[info] texte"), "[info] texte");
    assert.equal(stripOperationKey("[a][b]c"), "[a][b]c");
  });
});

describe("a failed pull's error tail in the console", () => {
  const ESC = "\u001b";
  const layer = "3d0b790534fe";
  const live = [
    ["pulling manifest", "ollama"],
    [`pulling ${layer}: 10% ▕██▏ 52 MB/522 MB`, "ollama"],
    [`pulling ${layer}: 20% ▕██▏ 104 MB/522 MB`, "ollama"],
    ["Installation incomplète.", "erreur"],
  ];
  // What the tool left on its error stream when the cancel killed it: its
  // bar redrawn with carriage returns and terminal codes, then its error.
  const tail =
    `pulling manifest \r${ESC}[2K${ESC}[1Gpulling ${layer}: 21% ▕██▏ 110 MB/522 MB\r` +
    `${ESC}[2K${ESC}[1Gpulling ${layer}: 22% ▕██▏ 115 MB/522 MB\n\nError: context canceled\r\n`;

  test("each line of the tail goes under its own kind: progress lines as the tool's output", () => {
    assert.deepEqual(
      operationOutputLines(tail, "erreur").map((line) => line.kind),
      ["ollama", "ollama", "ollama", "erreur"],
    );
    assert.deepEqual(operationOutputLines("  \r\n ", "erreur"), []);
    assert.deepEqual(operationOutputLines("Modèle introuvable dans Ollama.", "erreur"), [{ message: "Modèle introuvable dans Ollama.", kind: "erreur" }]);
  });

  test("added line by line, the tail folds into the live lines instead of gluing into one", () => {
    const empty = { lastLine: "", lines: [], consoleLines: [] };
    const fold = (buffers, [message, kind]) => foldOperationLine(buffers, message, kind) ?? buffers;
    const before = live.reduce(fold, empty);
    const after = operationOutputLines(tail, "erreur")
      .map((line) => [line.message, line.kind])
      .reduce(fold, before);
    assert.deepEqual(after.consoleLines.map(stripOperationKey), [
      "[ollama] pulling manifest",
      `[ollama] pulling ${layer}: 22 % ██ 115 Mo/522 Mo`,
      "[erreur] Installation incomplète.",
      "[erreur] Error: context canceled",
    ]);
  });

  test("the status line takes one reason from the tail, never the glued redraws", () => {
    const cases = [
      [tail, "Error: context canceled"],
      [`pulling manifest \r${ESC}[2K${ESC}[1Gpulling ${layer}: 22% ▕██▏ 115 MB/522 MB\r`, "Installation Ollama interrompue."],
      ["Modèle introuvable dans Ollama.", "Modèle introuvable dans Ollama."],
      ["", "Installation Ollama interrompue."],
    ];
    for (const [text, expected] of cases) assert.equal(pullFailureStatusText(text), expected);
  });
});

describe("where a window download went", () => {
  const cases = [
    [
      "saved",
      { file_name: "ledger.json", saved_to: "/home/u/Téléchargements/ledger (1).json" },
      { text: "Fichier enregistré : /home/u/Téléchargements/ledger (1).json", kind: "ok" },
    ],
    ["refused", { file_name: "ledger.json", error: "Téléchargement annulé." }, { text: "Téléchargement annulé.", kind: "bad" }],
    ["neither", { file_name: "ledger.json" }, null],
    ["wrong types", { saved_to: 42, error: ["x"] }, null],
    ["no object", "Fichier", null],
    ["null", null, null],
  ];
  for (const [name, payload, expected] of cases) {
    test(name, () => assert.deepEqual(pageDownloadStatus(payload), expected));
  }
});
