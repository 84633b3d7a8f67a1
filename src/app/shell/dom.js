// @ts-check
// Building view markup from nodes, never from strings: verdict texts, model
// names and links come from outside, so every text goes in as textContent
// and every attribute through setAttribute.

export function h(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attrs || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (name === "class") node.className = String(value);
    else node.setAttribute(name, value === true ? "" : String(value));
  }
  append(node, children);
  return node;
}

function append(node, children) {
  for (const child of children.flat(Infinity)) {
    if (child === undefined || child === null || child === false || child === "") continue;
    node.appendChild(child instanceof Node ? child : document.createTextNode(String(child)));
  }
}

export function fill(element, ...children) {
  if (!element) return;
  element.replaceChildren();
  append(element, children);
}

// Text and states are written only when they change: a view redrawn as the
// user types then leaves the page untouched wherever nothing changed, and
// the page's observers see nothing to follow.
export function setText(element, value) {
  const text = String(value ?? "");
  if (element && element.textContent !== text) element.textContent = text;
}

// A one-line tile cuts a long text with an ellipsis; its title keeps the
// whole text within reach of the pointer.
export function setClippedText(element, value) {
  setText(element, value);
  const text = String(value ?? "");
  if (element && element.title !== text) element.title = text;
}

export function setEmpty(element, empty) {
  if (element) element.classList.toggle("empty", Boolean(empty));
}

export function setDisabled(element, disabled) {
  if (element && element.disabled !== Boolean(disabled)) element.disabled = Boolean(disabled);
}

export function options(select, entries, current) {
  if (!select) return;
  const wanted = current ?? select.value;
  select.replaceChildren(...entries.map(([value, label]) => h("option", { value }, label)));
  if (entries.some(([value]) => String(value) === String(wanted))) select.value = String(wanted);
}
