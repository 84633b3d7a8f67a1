// The lint rule that holds the page's floors (src/app/floors.js): a file
// under src/app imports only from its own floor or below, and within its
// floor only from its own step or below; every file stands on a floor. An
// import that climbs is named with both places, so the fix is plain: hand
// the name in through the composition instead.
import path from "node:path";
import { PAGE_FLOORS } from "../src/app/floors.js";

const PAGE_ROOT = "src/app";

/** @type {ReadonlyMap<string, { floor: number, step: number }>} */
const PLACE_OF_ENTRY = new Map(
  PAGE_FLOORS.flatMap((floor, index) => floor.steps.flatMap((entries, step) => entries.map((entry) => [entry, { floor: index, step }]))),
);

// The floor and step of a path relative to the repository, or undefined when
// it is outside the page's script; floor is undefined for a file on no floor.
function placeOf(relative) {
  if (!relative.startsWith(`${PAGE_ROOT}/`)) return undefined;
  const entry = relative.slice(PAGE_ROOT.length + 1).split("/")[0];
  const place = PLACE_OF_ENTRY.get(entry);
  return { entry, floor: place?.floor, step: place?.step };
}

// Why an import from one place to another climbs, or "" when it does not.
function climb(here, there) {
  if (there.floor > here.floor) {
    return `climbs from the floor "${PAGE_FLOORS[here.floor].name}" to "${PAGE_FLOORS[there.floor].name}"`;
  }
  if (there.floor === here.floor && there.step > here.step) {
    return `climbs within the floor "${PAGE_FLOORS[here.floor].name}" from ${here.entry} (step ${here.step + 1}) to ${there.entry} (step ${there.step + 1})`;
  }
  return "";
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
            if (there === undefined || there.floor === undefined || here.floor === undefined) return;
            const why = climb(here, there);
            if (why) context.report({ node: source, message: `${self} -> ${target} ${why}: hand it in where the page is composed instead.` });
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
