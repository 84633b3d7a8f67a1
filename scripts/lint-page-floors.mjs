// The lint rule that holds the page's floors (src/app/floors.js): a file
// under src/app imports only from its own floor or below, and within its
// floor only from its own step or below; every file stands on a floor. Two
// folders of one step may lean on each other only one way: an import that
// closes a circle between them is refused too, so no two folders import each
// other. An import that climbs or closes a circle is named with both places,
// so the fix is plain: hand the name in through the composition instead.
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import * as espree from "espree";
import { PAGE_FLOORS } from "../src/app/floors.js";

const PAGE_ROOT = "src/app";
// A page source larger than this is not a page source; it is skipped rather
// than read whole.
const MAX_SOURCE_BYTES = 1024 * 1024;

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

// The relative import sources a node names, for every import form.
function sourceOf(node) {
  const source = node.source;
  if (!source || source.type !== "Literal" || typeof source.value !== "string" || !source.value.startsWith(".")) return undefined;
  return source.value;
}

const IMPORT_NODES = new Set(["ImportDeclaration", "ExportNamedDeclaration", "ExportAllDeclaration", "ImportExpression"]);

function walk(node, visit) {
  if (!node || typeof node.type !== "string") return;
  if (IMPORT_NODES.has(node.type)) visit(node);
  for (const [key, value] of Object.entries(node)) {
    if (key === "parent") continue;
    if (Array.isArray(value)) for (const child of value) walk(child, visit);
    else if (value && typeof value === "object") walk(value, visit);
  }
}

// The entries a file on disk imports, read once per version of the file.
/** @type {Map<string, { mtimeMs: number, size: number, entries: ReadonlyArray<string> }>} */
const importsOnDisk = new Map();

function entriesImportedBy(cwd, file) {
  let stat;
  try {
    stat = statSync(file);
  } catch {
    return [];
  }
  const known = importsOnDisk.get(file);
  if (known && known.mtimeMs === stat.mtimeMs && known.size === stat.size) return known.entries;
  /** @type {Set<string>} */
  const entries = new Set();
  if (stat.size <= MAX_SOURCE_BYTES) {
    try {
      const tree = espree.parse(readFileSync(file, "utf8"), { ecmaVersion: "latest", sourceType: "module" });
      walk(tree, (node) => {
        const value = sourceOf(node);
        if (value === undefined) return;
        const target = placeOf(repositoryPath(cwd, path.resolve(path.dirname(file), value)));
        if (target !== undefined) entries.add(target.entry);
      });
    } catch {
      // A file that does not parse gets its own parse error from the lint.
    }
  }
  const result = [...entries];
  importsOnDisk.set(file, { mtimeMs: stat.mtimeMs, size: stat.size, entries: result });
  return result;
}

function sourcesUnder(place) {
  let stat;
  try {
    stat = statSync(place);
  } catch {
    return [];
  }
  if (stat.isFile()) return place.endsWith(".js") ? [place] : [];
  return readdirSync(place, { withFileTypes: true }).flatMap((item) => {
    const inner = path.join(place, item.name);
    if (item.isDirectory()) return sourcesUnder(inner);
    return item.isFile() && item.name.endsWith(".js") ? [inner] : [];
  });
}

// The entries of one step that `start` reaches through imports among that
// step's entries, as the files on disk stand.
function reachedWithinStep(cwd, start, stepEntries) {
  const reached = new Set([start]);
  const pending = [start];
  while (pending.length > 0) {
    const entry = /** @type {string} */ (pending.pop());
    for (const file of sourcesUnder(path.join(cwd, PAGE_ROOT, entry))) {
      for (const next of entriesImportedBy(cwd, file)) {
        if (stepEntries.includes(next) && !reached.has(next)) {
          reached.add(next);
          pending.push(next);
        }
      }
    }
  }
  return reached;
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
            const value = sourceOf(node);
            if (value === undefined) return;
            const target = repositoryPath(context.cwd, path.resolve(path.dirname(context.filename), value));
            const there = placeOf(target);
            if (there === undefined || there.floor === undefined || here.floor === undefined) return;
            const why = climb(here, there);
            if (why) {
              context.report({ node: node.source, message: `${self} -> ${target} ${why}: hand it in where the page is composed instead.` });
              return;
            }
            if (there.floor !== here.floor || there.step !== here.step || there.entry === here.entry) return;
            const stepEntries = PAGE_FLOORS[here.floor].steps[here.step];
            if (reachedWithinStep(context.cwd, there.entry, stepEntries).has(here.entry)) {
              context.report({
                node: node.source,
                message: `${self} -> ${target}: ${here.entry} and ${there.entry} stand on one step of the floor "${PAGE_FLOORS[here.floor].name}" and import each other: move what they share to where it belongs, or hand it in where the page is composed.`,
              });
            }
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

// The root identifier of a member chain (`a` of `a.b[c].d`), or null.
function rootIdentifier(node) {
  let current = node;
  while (current.type === "MemberExpression") current = current.object;
  return current.type === "Identifier" ? current : null;
}

// The lint rule that keeps a feature's state with its feature: a file does
// not write into what it imports from another feature's folder (a field set,
// bumped or deleted), since the feature's own operations are where such a
// change is made whole; it calls one of those instead. The shell's floor is
// not a feature: a control of its element registry is filled as a user
// fills it.
export function importedStatePlugin() {
  return {
    rules: {
      "no-imported-state-write": {
        meta: { type: "problem", schema: [] },
        create(context) {
          const self = repositoryPath(context.cwd, context.filename);
          const here = placeOf(self);
          if (here === undefined) return {};
          const check = (node, target) => {
            if (target.type !== "MemberExpression") return;
            const root = rootIdentifier(target);
            if (!root) return;
            const variable = context.sourceCode.getScope(node).references.find((reference) => reference.identifier === root)?.resolved;
            const definition = variable?.defs[0];
            if (definition?.type !== "ImportBinding") return;
            const value = definition.parent.source.value;
            if (typeof value !== "string" || !value.startsWith(".")) return;
            const from = placeOf(repositoryPath(context.cwd, path.resolve(path.dirname(context.filename), value)));
            if (from === undefined || from.floor === undefined || from.floor === 0 || from.entry === here.entry) return;
            context.report({
              node,
              message: `${self} writes ${root.name}, which ${from.entry} owns: call an operation of ${from.entry} that makes this change instead.`,
            });
          };
          return {
            AssignmentExpression: (node) => check(node, node.left),
            UpdateExpression: (node) => check(node, node.argument),
            UnaryExpression: (node) => {
              if (node.operator === "delete") check(node, node.argument);
            },
          };
        },
      },
    },
  };
}

// Whether `node` is a function's parameter handed on as it came: the name
// itself, with a default for nothing (`p ?? null`, `p || ""`), a coercion to
// the slice's type (`String(p)`), or a guard on its type alone
// (`typeof p === "function" ? p : null`). A value read from the parameter,
// checked or completed is work, not a hand-on.
function handedOn(node, parameters) {
  switch (node?.type) {
    case "Identifier":
      return parameters.has(node.name);
    case "LogicalExpression":
      return (node.operator === "??" || node.operator === "||") && handedOn(node.left, parameters) && node.right.type === "Literal";
    case "CallExpression":
      return node.callee.type === "Identifier" && ["String", "Number", "Boolean"].includes(node.callee.name) && node.arguments.length === 1 && handedOn(node.arguments[0], parameters);
    case "ConditionalExpression": {
      const branches = [node.consequent, node.alternate];
      return guardsTypeOnly(node.test, parameters) && branches.some((branch) => handedOn(branch, parameters)) && branches.every((branch) => branch.type === "Literal" || handedOn(branch, parameters));
    }
    default:
      return false;
  }
}

// A test that looks at a parameter only as a whole: `typeof p`, `p === null`,
// `Array.isArray(p)` and their combinations; a member read is a check.
function guardsTypeOnly(node, parameters) {
  switch (node?.type) {
    case "Identifier":
      return parameters.has(node.name);
    case "Literal":
      return true;
    case "UnaryExpression":
      return guardsTypeOnly(node.argument, parameters);
    case "BinaryExpression":
    case "LogicalExpression":
      return guardsTypeOnly(node.left, parameters) && guardsTypeOnly(node.right, parameters);
    case "CallExpression":
      return (
        node.callee.type === "MemberExpression" &&
        node.callee.object.type === "Identifier" &&
        node.callee.object.name === "Array" &&
        node.arguments.every((argument) => guardsTypeOnly(argument, parameters))
      );
    default:
      return false;
  }
}

// Whether a function only writes its argument into a slice: its body is one
// statement, an assignment (to module state or a field of it) or a writer's
// `set`, of a value handed on as it came.
function passesThrough(fn) {
  if (!fn || !["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression"].includes(fn.type)) return false;
  const parameters = new Set(fn.params.map((param) => (param.type === "AssignmentPattern" ? param.left : param)).filter((param) => param.type === "Identifier").map((param) => param.name));
  if (parameters.size === 0) return false;
  let expression;
  if (fn.body.type !== "BlockStatement") expression = fn.body;
  else if (fn.body.body.length === 1 && fn.body.body[0].type === "ExpressionStatement") expression = fn.body.body[0].expression;
  else return false;
  if (expression.type === "AssignmentExpression") {
    return expression.operator === "=" && ["Identifier", "MemberExpression"].includes(expression.left.type) && handedOn(expression.right, parameters);
  }
  if (expression.type === "CallExpression") {
    const callee = expression.callee;
    return (
      callee.type === "MemberExpression" &&
      !callee.computed &&
      callee.property.type === "Identifier" &&
      callee.property.name === "set" &&
      expression.arguments.length === 1 &&
      handedOn(expression.arguments[0], parameters)
    );
  }
  return false;
}

// The names of the pass-through setters a file exports, read once per
// version of the file.
/** @type {Map<string, { mtimeMs: number, size: number, names: ReadonlySet<string> }>} */
const settersOnDisk = new Map();

function passThroughSettersOf(file) {
  let stat;
  try {
    stat = statSync(file);
  } catch {
    return new Set();
  }
  const known = settersOnDisk.get(file);
  if (known && known.mtimeMs === stat.mtimeMs && known.size === stat.size) return known.names;
  /** @type {Set<string>} */
  const names = new Set();
  if (stat.isFile() && stat.size <= MAX_SOURCE_BYTES) {
    try {
      const tree = espree.parse(readFileSync(file, "utf8"), { ecmaVersion: "latest", sourceType: "module" });
      for (const node of tree.body) {
        if (node.type !== "ExportNamedDeclaration" || !node.declaration) continue;
        const declaration = node.declaration;
        if (declaration.type === "FunctionDeclaration" && declaration.id && passesThrough(declaration)) names.add(declaration.id.name);
        if (declaration.type === "VariableDeclaration") {
          for (const declarator of declaration.declarations) {
            if (declarator.id.type === "Identifier" && passesThrough(declarator.init)) names.add(declarator.id.name);
          }
        }
      }
    } catch {
      // A file that does not parse gets its own parse error from the lint.
    }
  }
  settersOnDisk.set(file, { mtimeMs: stat.mtimeMs, size: stat.size, names });
  return names;
}

// The lint rule that keeps a slice's writes with its owner's operations: a
// file does not import, from another folder, a function that only hands its
// argument to a slice. Such a setter lets every caller decide what the
// slice means; the owner exports an operation that makes the change whole
// (checks it, completes it, writes what goes with it) and is named for it.
export function passThroughSetterPlugin() {
  return {
    rules: {
      "no-imported-pass-through-setter": {
        meta: { type: "problem", schema: [] },
        create(context) {
          const self = repositoryPath(context.cwd, context.filename);
          const here = placeOf(self);
          if (here === undefined) return {};
          const check = (node) => {
            const value = sourceOf(node);
            if (value === undefined || !node.specifiers) return;
            const file = path.resolve(path.dirname(context.filename), value);
            const from = placeOf(repositoryPath(context.cwd, file));
            if (from === undefined || from.entry === here.entry) return;
            const setters = passThroughSettersOf(file);
            if (setters.size === 0) return;
            for (const specifier of node.specifiers) {
              const imported = node.type === "ImportDeclaration" ? specifier.imported : specifier.local;
              const name = imported?.type === "Identifier" ? imported.name : imported?.value;
              if (typeof name !== "string" || !setters.has(name)) continue;
              context.report({
                node: specifier,
                message: `${self} imports ${name} from ${from.entry}, which only hands its argument to a slice: call an operation of ${from.entry} named for the change it makes.`,
              });
            }
          };
          return { ImportDeclaration: check, ExportNamedDeclaration: check };
        },
      },
    },
  };
}
