// The Markdown writer as the program runs it (bundled, in Duktape through the program's own script
// runner) writes byte for byte what it writes in node, for a large document that uses every block
// and span kind (notes in notes too), under every option that changes the output. Needs the built
// runner (ORVEL_BUILD_DIR/bench/orvel_run_script, or build/bench/orvel_run_script); skipped without
// it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { bundleConverter } from "../../tools/bundle.mjs";

const runner = join(resolve(process.env.ORVEL_BUILD_DIR || "build"), "bench/orvel_run_script");

// About `size` bytes of editor JSON: every block kind, nested levels, right-to-left blocks, tables,
// wide and combining characters, text that needs escaping at line starts and inside, long words,
// blank runs and line breaks in places where filling has choices to make.
function makeDocument(size) {
  const words = ("the quick brown fox jumps over a lazy dog 漢字 اللغة e\u0301t\u00e9 text_with _under_ * ** " +
    "1. 2) (a) - + = : # [x] [^1]: <b> a|b `t` $5 @me ~x~ &amp; \\back ^up very-long-word-" + "x".repeat(90) +
    " Table: % tab\tbed  two  blanks").split(" ");
  let seed = 7;
  const next = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648), seed % n);
  const sentence = (n) => Array.from({ length: n }, () => words[next(words.length)]).join(" ");
  // Front matter as read: a value with a note, authors that keep their markup beside the text shown.
  const emphasised = (text) => ({ t: "MetaInlines", c: [["para", { level: 0 }, ["plain", "A "], ["emph", text]]] });
  const meta = {
    lang: "en",
    abstract: { t: "MetaInlines", c: [["para", { level: 0 }, ["plain", "A"], ["noteref", "1"]], ["note", { level: 0 }, ["noteref", "1"], ["emph", "n"], ["noteref", "2"]], ["note", { level: 0 }, ["noteref", "2"], ["plain", "m"]]] },
    author: [{ t: "MetaShown", c: ["A b", emphasised("b")] }, "Ann", { t: "MetaShown", c: ["A c", emphasised("c")] }],
  };
  const doc = ["text", meta, ["title", { level: 0 }, ["plain", "A *title*"]], ["author", { level: 0 }, ["plain", "Ann"]], ["author", { level: 0 }, ["plain", "A c"]]];
  let bytes = 0;
  for (let i = 0; bytes < size; i++) {
    const group = [
      ["heading", { level: -6 + (i % 6) }, ["plain", sentence(4)]],
      ["para", { level: 0 }, ["plain", sentence(30)], ["emph", " " + sentence(3) + " "], ["strong", sentence(2)], ["linktext", sentence(2)],
        ["url", "http://example.com/" + i], ["plain", " " + sentence(10)], ["citation", "doe" + i, { mode: ["AuthorInText", "SuppressAuthor", "NormalCitation"][i % 3], prefix: i % 2 ? "see" : "", suffix: "p. " + i }],
        ["break", "\n"], ["plain", (i % 4 ? "" : "   ") + sentence(20)], ["math", " x_" + i + " "], ["code", "a `b` c"], ["url", "not an address " + i], ["url", "me" + i + "@example.org"], ["noteref", String(i + 1)]],
      ["bulleted", { level: 0 }, ["plain", sentence(12)]],
      ["bulleted", { level: 1 + (i % 3) }, ["plain", sentence(5)], ["break", "\n"]],
      ["numbered", { level: 0 }, ["plain", sentence(15)]],
      ["numbered", { level: 1 }, ["plain", sentence(3)]],
      ["definition", { level: 0 }, ["plain", sentence(8)]],
      ["quote", { level: i % 2, direction: i % 3 ? "ltr" : "rtl" }, ["plain", sentence(25)], ["break", "\n"], ["break", "\n"], ["plain", sentence(5)]],
      ["verbatim", { level: i % 2, classes: i % 3 ? ["js"] : ["a", "b"] }, ["plain", "~~~~ x = `y`;"], ["break", "\n"], ["plain", "  ```"]],
      ["formula", { level: 0 }, ["plain", "a^2"], ["break", "\n"], ["break", "\n"], ["plain", "+ b^2"]],
      ["rawtex", { level: 0 }, ["plain", "\\newpage"]],
      ["row", { level: 1 }, ["plain", sentence(3)]], ["col", { level: 2 }, ["plain", sentence(i % 5 ? 2 : 25)]], ["col", { level: 2 }, ["plain", "  " + sentence(1) + "  "]],
      ["row", { level: 1 }, ["plain", sentence(2)], ["break", "\n"], ["plain", sentence(2)]], ["col", { level: 2 }],
      ["image", { level: 0 }, ["url", "pic" + i + ".png"]], ["definition", { level: 0 }, ["plain", "Caption " + sentence(3)]],
      ["link", { level: 0 }, ["linkref", "ref" + i], ["url", "http://example.org/" + i]],
      ["note", { level: 0 }, ["noteref", String(i + 1)], ["plain", sentence(15)], ["noteref", "in" + i]],
      ["note", { level: 0 }, ["noteref", "in" + i], ["plain", sentence(i % 4 ? 3 : 30)]],
      ["para", { level: 1 }, ["plain", sentence(4)]],
      ["para", { level: 0 }],
    ];
    for (const block of group) {
      doc.push(block);
      bytes += JSON.stringify(block).length + 1;
    }
  }
  return JSON.stringify(doc);
}

const OPTIONS = [
  {},
  { wrap: false },
  { atx: true, referenceLinks: true },
  { pipetables: false },
  { backticks: true, mathSingleDollar: true },
  { escape: false, pipetables: false },
];

test("Duktape and node write the same Markdown for a large document", { skip: existsSync(runner) ? false : `no ${runner}` }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "orvel-writer-"));
  try {
    const script = join(dir, "219.js");
    writeFileSync(script, await bundleConverter("convert/scripts/EditorToMarkdown.js"));
    const input = makeDocument(400_000);
    const inputPath = join(dir, "in.json");
    writeFileSync(inputPath, input);
    for (const options of OPTIONS) {
      const text = JSON.stringify(options);
      const expected = editorToMarkdown(input, text);
      const outPath = join(dir, "out.md");
      execFileSync(runner, [script, inputPath, text, outPath]);
      const written = readFileSync(outPath, "utf8");
      assert.ok(expected.length > 200_000, "the document is large");
      assert.ok(written === expected, `Duktape and node differ with options ${text}`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// Grid tables measure their cells by the widths Pandoc's reader gives each character: a character
// beyond the BMP is one character in Duktape (raw UTF-8 input) and a surrogate pair in node and
// after a "\u" escape; all three write the same table.
test("Duktape and node write the same grid table of characters beyond the BMP", { skip: existsSync(runner) ? false : `no ${runner}` }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "orvel-writer-"));
  try {
    const script = join(dir, "219.js");
    writeFileSync(script, await bundleConverter("convert/scripts/EditorToMarkdown.js"));
    const cells = ["✅ ok", "⚠️ careful", "🚫", "𝔸 and 𝔹", "👍🏽 👨‍👩‍👧", "漢字", "e\u0301", "✅ done 𝔸 math 🇫🇷 ".repeat(6)];
    const doc = ["text", ...cells.flatMap((c) => [["row", { level: 1 }, ["plain", c]], ["col", { level: 2 }, ["plain", "z"]]])];
    const raw = JSON.stringify(doc);
    const escaped = raw.replace(/[\u{10000}-\u{10ffff}]/gu, (c) => `\\u${c.charCodeAt(0).toString(16)}\\u${c.charCodeAt(1).toString(16)}`);
    const options = JSON.stringify({ pipetables: false });
    const expected = editorToMarkdown(raw, options);
    assert.match(expected, /^\| 𝔸 and 𝔹 +\| z \|$/m);
    for (const input of [raw, escaped]) {
      const inputPath = join(dir, "in.json");
      const outPath = join(dir, "out.md");
      writeFileSync(inputPath, input);
      execFileSync(runner, [script, inputPath, options, outPath]);
      assert.equal(readFileSync(outPath, "utf8"), expected);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
