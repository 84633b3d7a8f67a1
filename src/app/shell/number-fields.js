// @ts-check
// A number field's refusal, said on the field itself: the field is marked
// invalid and a line under it names what it takes. Only the field and its
// own line change, so marking it as the user types redraws nothing else.

/**
 * @param {HTMLInputElement | null | undefined} field
 * @param {string} problem the French word, "" when the field is fine
 */
export function markNumberField(field, problem) {
  if (!field) return;
  const lineId = `${field.id}Problem`;
  let line = document.getElementById(lineId);
  if (!problem) {
    if (field.getAttribute("aria-invalid") === "true") field.removeAttribute("aria-invalid");
    if (field.getAttribute("aria-describedby") === lineId) field.removeAttribute("aria-describedby");
    line?.remove();
    return;
  }
  if (!line) {
    line = document.createElement("small");
    line.id = lineId;
    line.className = "field-problem";
    field.insertAdjacentElement("afterend", line);
    field.setAttribute("aria-describedby", lineId);
  }
  if (line.textContent !== problem) line.textContent = problem;
  if (field.getAttribute("aria-invalid") !== "true") field.setAttribute("aria-invalid", "true");
}
