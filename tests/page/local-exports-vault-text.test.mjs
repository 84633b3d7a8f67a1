// The vault panel's texts: which note the export sends, and what the result
// slot shows for an answer of any shape.
import { test } from "node:test";
import assert from "node:assert/strict";
import { VAULT_DEMO_FILES, vaultMemoryMarkdown, vaultResultTexts } from "../../src/app/local-exports/vault-text.js";

test("the export sends the typed note, else the last note, else a fresh one", () => {
  let fresh = 0;
  const freshNote = () => {
    fresh += 1;
    return "# Nouvelle note";
  };
  const cases = [
    ["  \n# Tapée\n  ", "# Derniere", "# Tapée"],
    [" \n\t", "# Derniere", "# Derniere"],
    ["", "", "# Nouvelle note"],
    [undefined, null, "# Nouvelle note"],
  ];
  for (const [typed, last, expected] of cases) assert.equal(vaultMemoryMarkdown(typed, last, freshNote), expected);
  assert.equal(fresh, 2, "the fresh note is built only when nothing else is there");
});

test("the result slot shows the folder and the files, whatever the answer holds", () => {
  assert.deepEqual(vaultResultTexts({ path: "/v/pc-1", files: ["00-Machine.md", "HERMES.md"] }), {
    path: "/v/pc-1",
    title: "/v/pc-1",
    files: "00-Machine.md, HERMES.md",
  });
  assert.deepEqual(vaultResultTexts({ files: "x" }), { path: "", title: "Vault créé", files: "" });
  assert.deepEqual(vaultResultTexts(null), { path: "", title: "Vault créé", files: "" });
  assert.equal(VAULT_DEMO_FILES.length, 15);
});
