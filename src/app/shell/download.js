// Hands a text to the browser as a file download. Inside the window the
// shell catches the download and writes the file to the download folder.
import { h } from "./dom.js";

export function downloadTextFile(name, content, type) {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = h("a", { href: url, download: name });
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
