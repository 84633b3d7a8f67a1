// @ts-check
// The one entrance to the backend. Every command the page sends goes through
// `backend.call(name, args)`, a promise of the command's answer:
// - inside the window, the shell's `invoke` answers;
// - in the browser demo, the demo table answers with the same shape, and a
//   command the demo does not answer is refused with a French error, so
//   nothing pretends to have run.
// A function whose demo behaviour is to refuse, or to use the browser's own
// equivalent, asks `backend.isDemo` once, at its top, instead of calling.
// A new command's demo answer goes into the demo table, never into a branch
// at the call site.
//
// The composition root builds the entrance (it knows the demo table, which
// reads features) and installs it here; features import `backend`, so the
// shell itself imports no feature.

export function demoRefusal(name) {
  return `Commande indisponible en mode navigateur démo : ${name}.`;
}

export function createBackend({ invoke: shellInvoke, demo }) {
  const isDemo = typeof shellInvoke !== "function";
  async function call(name, args) {
    if (!isDemo) return shellInvoke(name, args);
    const answer = Object.prototype.hasOwnProperty.call(demo, name) ? demo[name] : undefined;
    if (typeof answer !== "function") throw new Error(demoRefusal(name));
    return answer(args ?? {});
  }
  return Object.freeze({ call, isDemo });
}

let installed = null;

function entrance() {
  if (!installed) throw new Error("Backend entrance used before the page installed it.");
  return installed;
}

// Once per page: a second entrance would let two halves of the page talk to
// different backends.
export function installBackend(created) {
  if (installed) throw new Error("Backend entrance already installed.");
  installed = created;
}

export const backend = Object.freeze({
  call: (name, args) => entrance().call(name, args),
  get isDemo() {
    return entrance().isDemo;
  },
});
