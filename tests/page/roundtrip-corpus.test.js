// Real Markdown documentation, as Debian packages install it under /usr/share/doc (reference
// manuals, READMEs, NEWS files), opened and saved the way the program does it: one save is a fixed
// point, and the reopened document shows every word and every code span that the opened one showed.
// What opening drops by design (raw HTML, rules, badges) is gone before the first save. Skipped when
// the machine has no such documents or no Pandoc.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import editorToText from "../../convert/scripts/EditorToText.js";
import { hasPandoc, read } from "./pandoc-api.js";

const ROOT = "/usr/share/doc";
const WANTED = 36;
const LARGEST = 100000;

// Every Markdown file under the root, in a fixed order.
function markdownFiles(folder, out = []) {
  let names;
  try {
    names = readdirSync(folder).sort();
  } catch {
    return out;
  }
  for (const name of names) {
    const path = join(folder, name);
    let stat;
    try {
      stat = statSync(path);
    } catch {
      continue;
    }
    if (stat.isDirectory()) markdownFiles(path, out);
    else if (/\.(md|markdown)(\.gz)?$/.test(name)) out.push(path);
  }
  return out;
}

function documentText(path) {
  const bytes = readFileSync(path);
  return (path.endsWith(".gz") ? gunzipSync(bytes) : bytes).toString("utf8");
}

// A few dozen documents spread over the whole list, each below the size limit.
function chooseDocuments() {
  const documents = [];
  for (const path of markdownFiles(ROOT)) {
    const text = documentText(path);
    if (text.length <= LARGEST && text.trim() !== "") documents.push([path, text]);
  }
  const step = Math.max(1, documents.length / WANTED);
  const chosen = [];
  for (let i = 0; i < documents.length && chosen.length < WANTED; i += step) chosen.push(documents[Math.floor(i)]);
  return chosen;
}

const documents = hasPandoc ? chooseDocuments() : [];
const skip = !hasPandoc ? "pandoc 2.11 to 2.19 is not installed" : documents.length === 0 ? `no Markdown documents under ${ROOT}` : false;

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options = {}) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));

function words(doc) {
  const counts = new Map();
  for (const word of editorToText(JSON.stringify(doc)).split(/\s+/)) {
    if (word !== "") counts.set(word, (counts.get(word) || 0) + 1);
  }
  return counts;
}

function codeSpans(doc) {
  const texts = [];
  for (const block of doc.slice(1)) {
    if (!Array.isArray(block)) continue;
    for (const span of block.slice(2)) if (span[0] === "code") texts.push(span[1]);
  }
  return texts;
}

test("documentation from Debian packages survives opening and saving", { skip }, () => {
  const failures = [];
  for (const [path, text] of documents) {
    const opened = open(text);
    const saved = save(opened);
    const reopened = open(saved);
    if (save(reopened) !== saved) failures.push(`${path}: the second save differs from the first`);
    const before = words(opened);
    const after = words(reopened);
    const lost = [...before].filter(([word, count]) => (after.get(word) || 0) < count).map(([word]) => word);
    if (lost.length > 0) failures.push(`${path}: words lost: ${lost.slice(0, 10).join(" ")}`);
    const codeBefore = codeSpans(opened);
    const codeAfter = codeSpans(reopened);
    const changed = codeBefore.filter((code, i) => code !== codeAfter[i]);
    if (changed.length > 0 || codeBefore.length !== codeAfter.length) {
      failures.push(`${path}: code spans changed: ${JSON.stringify(changed.slice(0, 3))}`);
    }
  }
  assert.deepEqual(failures, [], `${documents.length} documents`);
});
