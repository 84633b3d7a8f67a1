// Command-line bridge for the backend's cross-check tests:
//   node evidence-crosscheck.mjs verify FILE       prints {"message": ""} or the
//                                                  page's first chain fault
//   node evidence-crosscheck.mjs verify-each FILE  FILE holds an array of
//                                                  ledgers; prints {"messages":
//                                                  [...]}, one verdict each
//   node evidence-crosscheck.mjs build FILE        writes a ledger sealed by the
//                                                  page (two-space JSON)
import "./node-compat.mjs";
import { readFileSync, writeFileSync } from "node:fs";
import { checkEvidenceLedgerContract } from "../../../src/app/evidence/ledger-chain.js";
import { pageLedger } from "./evidence-ledgers.mjs";

const [mode, file] = process.argv.slice(2);
const print = (answer) => process.stdout.write(`${JSON.stringify(answer)}\n`);
if (mode === "verify" && file) {
  print({ message: await checkEvidenceLedgerContract(JSON.parse(readFileSync(file, "utf8"))) });
} else if (mode === "verify-each" && file) {
  const ledgers = JSON.parse(readFileSync(file, "utf8"));
  const messages = [];
  for (const ledger of ledgers) messages.push(await checkEvidenceLedgerContract(ledger));
  print({ messages });
} else if (mode === "build" && file) {
  writeFileSync(file, `${JSON.stringify(await pageLedger(), null, 2)}\n`);
} else {
  process.stderr.write("usage: evidence-crosscheck.mjs verify|verify-each|build FILE\n");
  process.exitCode = 2;
}
