// Opens and saves every Markdown document installed under /usr/share/doc the way the program does
// (pandoc -f markdown-smart -t json, PandocToEditor, EditorToMarkdown with the default options) and
// reports the documents that do not survive it:
//   unstable   saving the reopened first save (save2) writes other bytes than the first save (save1)
//   reopened   opening save1 gives another editor document than opening the original
//   lost       words of the original's text (as Pandoc reads it) that save1 no longer holds, leaving
//              out what opening a document drops on purpose: line blocks, table captions, raw HTML,
//              link and image titles
// Not run by the test suite: it needs the installed documentation and takes a minute or two.
//
//   node tools/roundtrip-sweep.mjs [--root DIR] [--only TEXT] [--options JSON] [--show] [--saves DIR] [--compare DIR]
//     --root DIR     where to look for documents (/usr/share/doc)
//     --only TEXT    only documents whose path contains TEXT
//     --options JSON the writer's options instead of the defaults, e.g. '{"wrap":false,"atx":true}'
//     --show         print, for each fault, the lines that differ
//     --saves DIR    write each document's save1 into DIR (named after its path)
//     --compare DIR  report the documents whose save1 differs from the one in DIR (an earlier --saves)
// Exits with 1 when any document is reported.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { isDeepStrictEqual } from "node:util";
import { gunzipSync } from "node:zlib";
import { pandocToEditor } from "../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../convert/scripts/EditorToMarkdown.js";
import { markdownFiles } from "../bench/documents.js";
import { hasPandoc, read } from "../tests/page/pandoc-api.js";

function parseArguments(argv) {
  const args = { root: "/usr/share/doc", only: null, options: "{}", show: false, saves: null, compare: null };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, "");
    if (name === "show") args.show = true;
    else if (name in args && i + 1 < argv.length) args[name] = argv[++i];
    else {
      process.stderr.write(`unknown argument ${argv[i]}\n`);
      process.exit(2);
    }
  }
  return args;
}

function documentText(path) {
  const bytes = readFileSync(path);
  return (path.endsWith(".gz") ? gunzipSync(bytes) : bytes).toString("utf8");
}

// ---------------------------------------------------------------------------------------------
// The words of a Pandoc tree (API 1.17), counted. Inlines are joined into text first, so that words
// that an element dropped on opening held apart (`2<sup>31</sup>`) count as the one word they become.

function inlineText(inlines) {
  let text = "";
  for (const inline of inlines) {
    const c = inline.c;
    switch (inline.t) {
      case "Str":
        text += c;
        break;
      case "Space": case "SoftBreak": case "LineBreak":
        text += " ";
        break;
      case "Emph": case "Strong": case "Strikeout": case "Superscript": case "Subscript": case "SmallCaps": case "Underline":
        text += inlineText(c);
        break;
      case "Span": case "Quoted":
        text += inlineText(c[1]);
        break;
      case "Cite":
        for (const citation of c[0]) {
          text += ` ${inlineText(citation.citationPrefix)} ${citation.citationId} ${inlineText(citation.citationSuffix)} `;
        }
        break;
      case "Code": case "Math":
        text += c[1];
        break;
      case "RawInline":
        if (c[0] === "tex" || c[0] === "latex") text += c[1];
        else if (c[0] === "html" && /^<br ?\/?>$/.test(c[1])) text += " ";
        break;
      case "Link": case "Image":
        text += ` ${inlineText(c[1])} ${c[2][0]} `;
        break;
      case "Note":
        blockWords(c, (words) => (text += ` ${words} `));
        break;
      default:
        break;
    }
  }
  return text;
}

function inlineWords(inlines, add) {
  add(inlineText(inlines));
}

function blockWords(blocks, add) {
  for (const block of blocks) {
    const c = block.c;
    switch (block.t) {
      case "Plain": case "Para":
        inlineWords(c, add);
        break;
      case "CodeBlock":
        add(c[1]);
        break;
      case "RawBlock":
        if (c[0] === "tex" || c[0] === "latex") add(c[1]);
        break;
      case "BlockQuote":
        blockWords(c, add);
        break;
      case "OrderedList":
        for (const item of c[1]) blockWords(item, add);
        break;
      case "BulletList":
        for (const item of c) blockWords(item, add);
        break;
      case "DefinitionList":
        for (const [term, definitions] of c) {
          inlineWords(term, add);
          for (const definition of definitions) blockWords(definition, add);
        }
        break;
      case "Header":
        inlineWords(c[2], add);
        break;
      case "Table":
        for (const cell of c[3]) blockWords(cell, add);
        for (const row of c[4]) for (const cell of row) blockWords(cell, add);
        break;
      case "Div":
        blockWords(c[1], add);
        break;
      default:
        break;
    }
  }
}

function metaWords(value, add) {
  if (!value || typeof value !== "object") return;
  switch (value.t) {
    case "MetaMap":
      for (const entry of Object.values(value.c)) metaWords(entry, add);
      break;
    case "MetaList":
      for (const entry of value.c) metaWords(entry, add);
      break;
    case "MetaString":
      add(value.c);
      break;
    case "MetaInlines":
      inlineWords(value.c, add);
      break;
    case "MetaBlocks":
      blockWords(value.c, add);
      break;
    default:
      break;
  }
}

function words(tree) {
  const counts = new Map();
  const add = (text) => {
    // Right-to-left marks are kept as the direction of their blocks.
    for (const word of String(text).replace(/\u200f/g, "").split(/\s+/)) if (word !== "") counts.set(word, (counts.get(word) || 0) + 1);
  };
  for (const value of Object.values(tree.meta || {})) metaWords(value, add);
  blockWords(tree.blocks, add);
  return counts;
}

// ---------------------------------------------------------------------------------------------


// The first lines where two texts differ, with a line of context.
function firstDifference(a, b, lines = 6) {
  const x = a.split("\n");
  const y = b.split("\n");
  let i = 0;
  while (i < x.length && i < y.length && x[i] === y[i]) i++;
  const from = Math.max(0, i - 1);
  const show = (list) => list.slice(from, i + lines).map((line) => `    | ${line}`).join("\n");
  return `  at line ${i + 1}:\n  - first\n${show(x)}\n  - second\n${show(y)}`;
}

// The first editor blocks where two documents differ.
function firstBlockDifference(a, b) {
  let i = 0;
  while (i < a.length && i < b.length && isDeepStrictEqual(a[i], b[i])) i++;
  const show = (doc) => doc.slice(i, i + 3).map((block) => `    ${JSON.stringify(block)}`).join("\n");
  return `  at block ${i}:\n  - opened\n${show(a)}\n  - reopened\n${show(b)}`;
}

function sweep(args) {
  const save = (doc) => editorToMarkdown(JSON.stringify(doc), args.options);
  const paths = markdownFiles(args.root, [], /\.(md|markdown)(\.gz)?$/)
    .sort()
    .filter((path) => !args.only || path.includes(args.only));
  const reports = [];
  let checked = 0;
  for (const path of paths) {
    const text = documentText(path);
    if (text.trim() === "") continue;
    checked++;
    const report = [];
    try {
      const original = read(text);
      const opened = pandocToEditor(original);
      const save1 = save(opened);
      const savedTree = read(save1);
      const reopened = pandocToEditor(savedTree);
      const save2 = save(reopened);
      const name = path.replace(/\//g, "_");
      if (args.saves) writeFileSync(join(args.saves, name), save1);
      if (args.compare) {
        const earlier = join(args.compare, name);
        if (!existsSync(earlier)) report.push("changed: no earlier save");
        else if (readFileSync(earlier, "utf8") !== save1) {
          report.push(`changed: save1 differs from the earlier one${args.show ? "\n" + firstDifference(readFileSync(earlier, "utf8"), save1) : ""}`);
        }
      }
      if (save2 !== save1) report.push(`unstable${args.show ? "\n" + firstDifference(save1, save2) : ""}`);
      if (!isDeepStrictEqual(reopened, opened)) report.push(`reopened${args.show ? "\n" + firstBlockDifference(opened, reopened) : ""}`);
      const before = words(original);
      const after = words(savedTree);
      const lost = [...before].filter(([word, count]) => (after.get(word) || 0) < count).map(([word, count]) => (count - (after.get(word) || 0) > 1 ? `${word} (${count - (after.get(word) || 0)}x)` : word));
      if (lost.length > 0) report.push(`lost ${lost.length} words: ${lost.slice(0, 12).join(" ")}`);
    } catch (error) {
      report.push(`failed: ${error.message.split("\n")[0]}`);
    }
    if (report.length > 0) reports.push(`${path}\n  ${report.join("\n  ")}`);
  }
  process.stdout.write(reports.join("\n") + (reports.length ? "\n" : ""));
  process.stdout.write(`${checked} documents, ${reports.length} reported\n`);
  return reports.length === 0;
}

const args = parseArguments(process.argv.slice(2));
if (!hasPandoc) {
  process.stderr.write("pandoc 2.11 to 2.19 is not installed\n");
  process.exit(2);
}
if (args.saves) mkdirSync(args.saves, { recursive: true });
process.exit(sweep(args) ? 0 : 1);
