// Test helpers: the installed pandoc (API 1.22) behind a small converter to and from the API 1.17
// trees that the converter scripts speak. This stands in for the program's own adapter so that the
// scripts can be tested against real Pandoc output and input.
import { spawnSync } from "node:child_process";

const pandocBinary = process.env.PANDOC || "pandoc";

export const hasPandoc = (() => {
  const r = spawnSync(pandocBinary, ["--version"], { encoding: "utf8" });
  return r.status === 0 && /^pandoc 2\.(1[1-9])\b/.test(r.stdout);
})();

const attr = () => ["", [], []];
const isObj = (x) => x !== null && typeof x === "object" && !Array.isArray(x);

function mapDeep(value, f) {
  if (Array.isArray(value)) return value.map((v) => mapDeep(v, f));
  if (!isObj(value)) return value;
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = mapDeep(v, f);
  return f(out);
}

// Rows of 1.22 cells (with row and column spans) onto a grid of ncols cells per row.
function grid(rows, ncols) {
  const out = [];
  let carry = new Array(ncols).fill(0);
  for (const [, cells] of rows) {
    const row = new Array(ncols).fill(null);
    const next = carry.map((n) => Math.max(n - 1, 0));
    for (let c = 0; c < ncols; c++) if (carry[c] > 0) row[c] = [];
    let col = 0;
    for (const [, , rowspan, colspan, blocks] of cells) {
      while (col < ncols && row[col] !== null) col++;
      if (col >= ncols) break;
      row[col] = blocks;
      for (let s = 1; s < colspan && col + s < ncols; s++) row[col + s] = [];
      for (let s = 0; s < colspan && col + s < ncols; s++) if (rowspan > 1) next[col + s] = rowspan - 1;
      col += colspan;
    }
    out.push(row.map((c) => c ?? []));
    carry = next;
  }
  return out;
}

function tableDown([, caption, colspecs, head, bodies, foot]) {
  const ncols = colspecs.length;
  const captionInlines = caption[1].flatMap((b) => (b.t === "Plain" || b.t === "Para" ? b.c : []));
  const aligns = colspecs.map(([a]) => a);
  const widths = colspecs.map(([, w]) => (w.t === "ColWidth" ? w.c : 0));
  const headRows = grid(head[1], ncols);
  const header = headRows.length ? headRows[0] : new Array(ncols).fill([]);
  const rows = [...headRows.slice(1)];
  for (const [, , bodyHead, bodyRows] of bodies) rows.push(...grid(bodyHead, ncols), ...grid(bodyRows, ncols));
  rows.push(...grid(foot[1], ncols));
  return { t: "Table", c: [captionInlines, aligns, widths, header, rows] };
}

// A pandoc 2.11 - 2.19 tree (API 1.22) as the API 1.17 tree that Pandoc 2.0 would have written.
export function down(tree) {
  const blocks = mapDeep(tree.blocks, (o) => {
    if (o.t === "Table" && o.c.length === 6) return tableDown(o.c);
    if (o.t === "Underline") return { t: "Span", c: [["", ["underline"], []], o.c] };
    return o;
  });
  const meta = mapDeep(tree.meta, (o) => (o.t === "Underline" ? { t: "Span", c: [["", ["underline"], []], o.c] } : o));
  return { blocks, "pandoc-api-version": [1, 17, 0, 4], meta };
}

function tableUp([caption, aligns, widths, header, rows]) {
  const ncols = aligns.length;
  const cell = (blocks) => [attr(), { t: "AlignDefault" }, 1, 1, blocks];
  const row = (cells) => {
    const padded = cells.slice(0, ncols);
    while (padded.length < ncols) padded.push([]);
    return [attr(), padded.map(cell)];
  };
  const headerEmpty = header.every((c) => c.length === 0);
  return {
    t: "Table",
    c: [
      attr(),
      [null, caption.length ? [{ t: "Plain", c: caption }] : []],
      aligns.map((a, i) => [a, widths[i] ? { t: "ColWidth", c: widths[i] } : { t: "ColWidthDefault" }]),
      [attr(), headerEmpty ? [] : [row(header)]],
      [[attr(), 0, [], rows.map(row)]],
      [attr(), []],
    ],
  };
}

// An API 1.17 tree as the installed pandoc reads it. Nothing but the table form and the version
// changes, so that output the installed Pandoc would refuse (bare-string constructors, a missing
// citationHash) still fails.
export function up(tree) {
  const fix = (o) => {
    if (o.t === "Table" && o.c.length === 5) return tableUp(o.c);
    return o;
  };
  return { "pandoc-api-version": [1, 22, 2, 1], meta: mapDeep(tree.meta, fix), blocks: mapDeep(tree.blocks, fix) };
}

function run(args, input) {
  const r = spawnSync(pandocBinary, args, { input, encoding: "utf8", maxBuffer: 1 << 28 });
  if (r.status !== 0) throw new Error(`pandoc ${args.join(" ")} failed: ${r.stderr}`);
  return r.stdout;
}

// Text in some format read by pandoc, as an API 1.17 tree.
export function read(text, from = "markdown-smart") {
  return down(JSON.parse(run(["--from", from, "--to", "json"], text)));
}

// An API 1.17 tree (object or JSON text) written by pandoc in some format.
export function write(tree, to, extra = []) {
  const t = typeof tree === "string" ? JSON.parse(tree) : tree;
  return run(["--from", "json", "--to", to, ...extra], JSON.stringify(up(t)));
}
