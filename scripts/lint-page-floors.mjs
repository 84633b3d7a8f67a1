// The lint rule that holds the page's floors (src/app/floors.js): a file
// under src/app imports only from its own floor or below, and every file
// stands on a floor. An import that climbs is named with both floors, so the
// fix is plain: hand the name in through the composition instead.
import path from "node:path";
import { PAGE_FLOORS } from "../src/app/floors.js";

const PAGE_ROOT = "src/app";

/** @type {ReadonlyMap<string, number>} */
const FLOOR_OF_ENTRY = new Map(PAGE_FLOORS.flatMap((floor, index) => floor.entries.map((entry) => [entry, index])));

// The floor of a path relative to the repository, or undefined when it is
// outside the page's script or on no floor.
function placeOf(relative) {
  if (!relative.startsWith(`${PAGE_ROOT}/`)) return undefined;
  const entry = relative.slice(PAGE_ROOT.length + 1).split("/")[0];
  return { entry, floor: FLOOR_OF_ENTRY.get(entry) };
}

function repositoryPath(cwd, file) {
  return path.relative(cwd, file).split(path.sep).join("/");
}

export function pageFloorsPlugin() {
  return {
    rules: {
      "no-climbing-import": {
        meta: { type: "problem", schema: [] },
        create(context) {
          const self = repositoryPath(context.cwd, context.filename);
          const here = placeOf(self);
          if (here === undefined) return {};
          const check = (node) => {
            const source = node.source;
            if (!source || source.type !== "Literal" || typeof source.value !== "string" || !source.value.startsWith(".")) return;
            const target = repositoryPath(context.cwd, path.resolve(path.dirname(context.filename), source.value));
            const there = placeOf(target);
            if (there === undefined || there.floor === undefined || here.floor === undefined || there.floor <= here.floor) return;
            context.report({
              node: source,
              message: `${self} -> ${target} climbs from the floor "${PAGE_FLOORS[here.floor].name}" to "${PAGE_FLOORS[there.floor].name}": hand it in where the page is composed instead.`,
            });
          };
          return {
            Program(node) {
              if (here.floor === undefined) {
                context.report({ node, message: `${here.entry} stands on no floor: place it in src/app/floors.js.` });
              }
            },
            ImportDeclaration: check,
            ExportNamedDeclaration: check,
            ExportAllDeclaration: check,
            ImportExpression: check,
          };
        },
      },
    },
  };
}
