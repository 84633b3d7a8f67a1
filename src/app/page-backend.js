// @ts-check
// The live page's backend entrance: the shell's invoke inside the window,
// else the demo table. Imported by the composition before any feature can
// call a command.
import { invoke } from "./bootstrap.js";
import { createBackend, installBackend } from "./shell/backend.js";
import { DEMO_COMMANDS } from "./automation/demo-commands.js";

installBackend(createBackend({ invoke, demo: DEMO_COMMANDS }));
