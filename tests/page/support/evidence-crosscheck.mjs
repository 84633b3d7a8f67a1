// Command-line bridge for the backend's cross-check test:
//   node evidence-crosscheck.mjs verify FILE   prints {"message": ""} or the
//                                              page's first chain fault
//   node evidence-crosscheck.mjs build FILE    writes a ledger sealed by the
//                                              page (two-space JSON)
import "./node-compat.mjs";
import { readFileSync, writeFileSync } from "node:fs";
import { checkEvidenceLedgerContract } from "../../../src/app/evidence/ledger-chain.js";
import { pageLedger } from "./evidence-ledgers.mjs";

const [mode, file] = process.argv.slice(2);
if (mode === "verify" && file) {
  const ledger = JSON.parse(readFileSync(file, "utf8"));
  process.stdout.write(`${JSON.stringify({ message: await checkEvidenceLedgerContract(ledger) })}\n`);
} else if (mode === "build" && file) {
  writeFileSync(file, `${JSON.stringify(await pageLedger(), null, 2)}\n`);
} else {
  process.stderr.write("usage: evidence-crosscheck.mjs verify|build FILE\n");
  process.exitCode = 2;
}
