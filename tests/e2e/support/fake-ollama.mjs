// A small stand-in for Ollama on this machine: an HTTP server on 127.0.0.1
// (port 0) that answers /api/chat, /api/ps and /api/tags, and an `ollama` program for
// the command line (version, list, pull with progress lines, rm, run) that
// keeps its installed models in a file of its folder.
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { startLoopbackHttp } from "./loopback-http.mjs";
import { join } from "node:path";

// `answers` maps a model name to its own answer; other models get `answer`.
// `installed` is the inventory that /api/tags lists. `requests` records
// "<method> <path>" of every request, in order. Setting `hold.chatMs` holds
// each later chat answer that long, as a model still writing would; a
// `chatStatus` other than 200 answers every chat with that status and an
// error body, as a model that fails. `replyFields` replaces members of every
// chat reply, as an Ollama that answers without usable data.
export async function startFakeOllama({ answer = "Réponse locale de test.", answers = {}, installed = ["qwen3:0.6b"], chatStatus = 200, replyFields = {} } = {}) {
  const chatBodies = [];
  const requests = [];
  const hold = { chatMs: 0 };
  // What every model without its own answer says; a test may change it
  // between runs.
  const said = { answer };
  const { server, port } = await startLoopbackHttp((request, body, response) => {
    requests.push(`${request.method} ${request.url}`);
    response.setHeader("Content-Type", "application/json");
    if (request.method === "POST" && request.url === "/api/chat") {
      let model = "";
      try {
        model = JSON.parse(body).model || "";
      } catch {
        // An unreadable body is still recorded for the test to inspect.
      }
      chatBodies.push(body);
      const reply = () => {
        if (chatStatus !== 200) {
          response.statusCode = chatStatus;
          response.end(JSON.stringify({ error: "model runner has unexpectedly stopped" }));
          return;
        }
        response.end(
          JSON.stringify({
            model,
            created_at: "2026-01-01T00:00:00Z",
            message: { role: "assistant", content: Object.hasOwn(answers, model) ? answers[model] : said.answer },
            done: true,
            done_reason: "stop",
            total_duration: 1_500_000_000,
            load_duration: 300_000_000,
            prompt_eval_count: 40,
            prompt_eval_duration: 200_000_000,
            eval_count: 60,
            eval_duration: 1_000_000_000,
            ...replyFields,
          }),
        );
      };
      if (hold.chatMs > 0) setTimeout(reply, hold.chatMs);
      else reply();
      return;
    }
    if (request.method === "GET" && request.url === "/api/ps") {
      const name = "qwen3:0.6b";
      response.end(JSON.stringify({ models: [{ name, model: name, size: 600_000_000, size_vram: 600_000_000 }] }));
      return;
    }
    if (request.method === "GET" && request.url === "/api/tags") {
      response.end(JSON.stringify({ models: installed.map((name) => ({ name, model: name, size: 522_000_000 })) }));
      return;
    }
    response.statusCode = 404;
    response.end(JSON.stringify({ error: "not found" }));
  });
  return {
    hostPort: `127.0.0.1:${port}`,
    chatBodies,
    requests,
    hold,
    said,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

// The command-line program. `pullDelayMs` spaces the progress lines so a
// test can watch them arrive and cancel the pull.
const PROGRAM = String.raw`#!/usr/bin/env node
const fs = require("node:fs");
const path = require("node:path");
const store = path.join(__dirname, "models.txt");
const config = JSON.parse(fs.readFileSync(path.join(__dirname, "config.json"), "utf8"));
const read = () => (fs.existsSync(store) ? fs.readFileSync(store, "utf8").split("\n").filter(Boolean) : []);
const [command, model] = process.argv.slice(2);
// Every invocation is recorded, so a test can tell what the window ran.
fs.appendFileSync(path.join(__dirname, "calls.txt"), process.argv.slice(2).join(" ") + "\n");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
(async () => {
  // As the real tool does while its server is not running.
  if (config.serverDown && command !== "--version" && command !== "-v") {
    console.error("Error: could not connect to ollama app, is it running?");
    process.exit(1);
  }
  if (command === "--version" || command === "-v") {
    console.log("ollama version is 0.9.0");
  } else if (command === "list") {
    console.log("NAME                ID              SIZE      MODIFIED");
    for (const name of read()) console.log(name + "    1a2b3c4d5e6f    " + ((config.sizes || {})[name] || "522 MB") + "    2 minutes ago");
  } else if (command === "pull") {
    console.log("pulling manifest");
    for (let percent = 10; percent <= 100; percent += 10) {
      await sleep(config.pullDelayMs);
      console.log("pulling 3d0b790534fe: " + percent + "% ▕████▏ 52 MB/522 MB");
    }
    console.log("verifying sha256 digest");
    console.log("writing manifest");
    console.log("success");
    if (!read().includes(model)) fs.appendFileSync(store, model + "\n");
  } else if (command === "rm") {
    fs.writeFileSync(store, read().filter((name) => name !== model).map((name) => name + "\n").join(""));
    console.log("deleted '" + model + "'");
  } else if (command === "run") {
    console.log(config.answer);
  } else {
    console.error("Error: unknown command " + command);
    process.exit(1);
  }
})();
`;

// `sizes` gives a model's SIZE column in the list (default "522 MB");
// stopFakeOllamaServer(folder) makes every later call but the version fail
// as with the server stopped.
export function writeFakeOllamaProgram(folder, { installed = [], pullDelayMs = 300, answer = "Réponse CLI.", sizes = {} } = {}) {
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "config.json"), JSON.stringify({ pullDelayMs, answer, sizes }));
  writeFileSync(join(folder, "models.txt"), installed.map((name) => `${name}\n`).join(""));
  const program = join(folder, "ollama");
  writeFileSync(program, PROGRAM);
  chmodSync(program, 0o755);
  return program;
}

export function stopFakeOllamaServer(folder) {
  const file = join(folder, "config.json");
  writeFileSync(file, JSON.stringify({ ...JSON.parse(readFileSync(file, "utf8")), serverDown: true }));
}
