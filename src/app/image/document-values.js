// @ts-check
// Readers for the backend's image documents: each gives a field's value in
// the shape the panel draws, or its fallback, never throwing on a missing or
// mistyped field.

export const flag = (value) => value === true;

// A figure that stays only when finite; null, absent and "" are no figure.
export function figure(value) {
  if (value === null || value === undefined || value === "") return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}
