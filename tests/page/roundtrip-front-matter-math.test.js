// Front-matter text and math reach the file so that Pandoc reads back what the editor holds. Text
// that the editor holds as plain text (a title or author block, a string of the metadata) reads back
// as that text, not as Markdown; a title edited keeps the notes it held; math keeps its formula,
// control spaces and line ends included, between single dollars only where Pandoc reads them back
// as the same math. Opening is the real Pandoc reader ("markdown-smart") and PandocToEditor.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pandocToEditor } from "../../convert/scripts/PandocToEditor.js";
import editorToMarkdown from "../../convert/scripts/EditorToMarkdown.js";
import { editorToPandoc } from "../../convert/scripts/EditorToPandoc.js";
import { texOnOneLine } from "../../convert/scripts/tex.js";
import { getTextJsonImpl, setTextJsonImpl } from "../../page/src/document.js";
import { hasPandoc, read } from "./pandoc-api.js";

const noPandoc = !hasPandoc && "pandoc 2.11 to 2.19 is not installed";

const open = (markdown) => pandocToEditor(read(markdown));
const save = (doc, options = {}) => editorToMarkdown(JSON.stringify(doc), JSON.stringify(options));
// A document as the editor page saves it after loading it.
const page = (doc) => JSON.parse(getTextJsonImpl(setTextJsonImpl(JSON.stringify(doc))));
const SETTINGS = [{}, { wrap: false, atx: true, referenceLinks: true, pipetables: false, backticks: true, mathSingleDollar: true }];

const para = (...spans) => ["para", { level: 0 }, ...spans];
const block = (kind, text) => [kind, { level: 0 }, ["plain", text]];

// The text of Pandoc inlines as the editor shows it (words, blanks, line breaks, notes left out).
function inlineText(inlines) {
  return inlines
    .map((inline) => {
      if (inline.t === "Str") return inline.c;
      if (inline.t === "Space" || inline.t === "SoftBreak") return " ";
      if (inline.t === "LineBreak") return "\n";
      if (inline.t === "Note") return "";
      if (inline.t === "Emph" || inline.t === "Strong") return inlineText(inline.c);
      return `<${inline.t}>`;
    })
    .join("");
}

test("front-matter text written with escapes reads back as the same text, and saving again writes the same", { skip: noPandoc }, () => {
  const cases = [
    ["a title with escaped stars and tags", "title: 'A \\*literal\\* star and \\<b\\>tag\\</b\\>'"],
    ["authors with an underscore and an at sign", "author: [Jane \\_Doe\\_, 'Greg \\@handle', 'me@example.org']"],
    ["dollars", "abstract: 'costs \\$5 and \\$6 more'"],
    ["an author list of maps and strings", "author:\n- name: A \\*b\\*\n  affiliation: 'U \\& \\<x\\>'\n- 'C \\@d \\[e\\](f)'\n- 'E \\~x\\~ \\^y\\^'"],
    ["paragraphs of plain text", "abstract: |\n  One \\*a\\* \\`b\\`.\n\n  \\# Two \\| \\\\ three"],
    ["a nested map with escapes", "extra:\n  key: 'x\\_ \\_y'\n  list: ['\\$a\\$', '&amp;amp;', '\\- dash']"],
    ["words alone", "color: '#ff0000'\nlang: en-US\nbibliography: refs_x.bib\nurl: http://x.org/a_b\nnumber: 3"],
  ];
  for (const options of SETTINGS) {
    for (const [what, yaml] of cases) {
      const markdown = `---\n${yaml}\n---\n\nx\n`;
      const opened = open(markdown);
      const saved = save(opened, options);
      const label = `${what} ${JSON.stringify(options)}\n--- saved:\n${saved}`;
      assert.deepEqual(read(saved).meta, read(markdown).meta, label);
      assert.deepEqual(open(saved), opened, label);
      assert.equal(save(open(saved), options), saved, label);
    }
  }
  // Text without anything to escape is written as it was (Pandoc reads the entries in this order).
  const words = "---\ncolor: '#ff0000'\nemail: me@example.org\nlang: en-US\nnote: 'AT&T, #1 in 50% of cases: yes!'\n---\n\nx\n";
  assert.equal(save(open(words)), words);
});

test("a title and authors typed in their blocks read back as the text typed", { skip: noPandoc }, () => {
  const texts = [
    "Cost *not emph*",
    "A <b>tag</b> and <!-- no comment -->",
    "snake_case _x_ and __y__",
    "On @doe and [@roe, p. 3]",
    "50$ and $60$, $x$",
    "#1 hit",
    "# not a heading",
    "- not a list",
    "1. not a list",
    "[a link](http://x.org) ![an image](p.png)",
    "x^2^ and H~2~O ~~gone~~",
    "Ann & Bob &amp; &#42;",
    "C:\\path\\to \\*file",
    "a  b | c",
    "`code` and \\(x\\)",
  ];
  for (const options of SETTINGS) {
    for (const text of texts) {
      const doc = ["text", block("title", text), block("author", text), block("author", "Second"), para(["plain", "x"])];
      const saved = save(doc, options);
      const label = `${JSON.stringify(text)} ${JSON.stringify(options)}\n--- saved:\n${saved}`;
      const meta = read(saved).meta;
      assert.equal(inlineText(meta.title.c), text, label);
      assert.equal(inlineText(meta.author.c[0].c), text, label);
      assert.deepEqual(open(saved), ["text", {}, ...doc.slice(1)], label);
    }
  }
});

test("editing a title or an author that holds a note keeps the note", { skip: noPandoc }, () => {
  const note = (inlines) => inlines.filter((inline) => inline.t === "Note").map((inline) => inlineText(inline.c[0].c));
  const notePlace = (inlines) => inlineText(inlines.map((inline) => (inline.t === "Note" ? { t: "Str", c: "^" } : inline)));
  const front = "---\ntitle: \"The *Great* Book^[A note in the title.]\"\nauthor:\n- Ann^[First note.]\n- On the *Origin*^[Of *species*.] of Species\n---\n\nx\n";
  const opened = open(front);
  const edited = (title, ...authors) => [opened[0], structuredClone(opened[1]), block("title", title), ...authors.map((text) => block("author", text)), para(["plain", "x"])];
  const cases = [
    // [what, document, title with "^" at its note, authors likewise]
    ["v2 typed at the title's end", edited("The Great Book v2", "Ann", "On the Origin of Species"), "The Great Book^ v2", ["Ann^", "On the *Origin*^ of Species"]],
    ["the title's start retyped", edited("A Great Book", "Ann", "On the Origin of Species"), "A Great Book^", ["Ann^", "On the *Origin*^ of Species"]],
    ["an author's text after the note changed", edited("The Great Book", "Ann", "On the Origin of Things"), "The *Great* Book^", ["Ann^", "On the Origin^ of Things"]],
        // A note in text that the edit replaced goes after the new text.
    ["the text around a note replaced", edited("The Great Book", "Ann B.", "In the Origins"), "The *Great* Book^", ["Ann^ B.", "In the Origin^s"]],
    ["an author added before the others", edited("The Great Book", "New", "Ann", "On the Origin of Species"), "The *Great* Book^", ["New", "Ann^", "On the *Origin*^ of Species"]],
  ];
  const asRead = (text) => read(`---\nv: ${JSON.stringify(text)}\n---\n`).meta.v;
  for (const [what, doc, title, authors] of cases) {
    for (const options of SETTINGS) {
      const saved = read(save(doc, options)).meta;
      const label = `${what} ${JSON.stringify(options)}`;
      assert.equal(notePlace(saved.title.c), inlineText(asRead(title).c), `${label}: title`);
      assert.deepEqual(note(saved.title.c), ["A note in the title."], `${label}: the title's note`);
      assert.deepEqual(saved.author.c.map((value) => notePlace(value.c)), authors.map((text) => inlineText(asRead(text).c)), `${label}: authors`);
    }
    // Exporting keeps the notes as well.
    const exported = editorToPandoc(structuredClone(doc), {}).meta;
    assert.deepEqual(note(exported.title.c), ["A note in the title."], `${what}: exported title`);
    const exportedNotes = exported.author.c.flatMap((value) => (value.t === "MetaInlines" ? note(value.c) : []));
    assert.deepEqual(exportedNotes, ["First note.", "Of species."], `${what}: exported authors`);
  }
});

// An edited title keeps the formulas and code that its value as read held where the edit left
// their text (the block shows them as text); text typed beside them stays text.
test("an edited title keeps its math and code", { skip: noPandoc }, () => {
  const front = "---\ntitle: \"Cost $x$ and *it*^[A note.] with `code`\"\n---\n\nx\n";
  const opened = open(front);
  const marked = (inlines) => inlines.map((inline) => (inline.t === "Math" ? `$${inline.c[1]}$` : inline.t === "Code" ? `\`${inline.c[1]}\`` : inline.t === "Note" ? "^" : inlineText([inline]))).join("");
  const cases = [
    // [what, the title's text as edited, the title saved: math between dollars, code in backticks,
    // "^" at the note]
    ["a word typed at the end", "Cost x and it with code now", "Cost $x$ and it^ with `code` now"],
    ["the start retyped", "Price: x and it with code", "Price: $x$ and it^ with `code`"],
    ["the formula changed inside", "Cost y and it with code", "Cost $y$ and it^ with `code`"],
    ["a letter typed after the formula", "Cost xy and it with code", "Cost $x$y and it^ with `code`"],
    ["the code cut short", "Cost x and it with cod", "Cost $x$ and it^ with `cod`"],
    ["the formula removed with its words", "Cost and it with code", "Cost and it^ with `code`"],
    ["the title unchanged", "Cost x and it with code", "Cost $x$ and it^ with `code`"],
  ];
  for (const [what, text, expected] of cases) {
    const doc = [opened[0], structuredClone(opened[1]), block("title", text), ...opened.slice(3)];
    for (const options of SETTINGS) {
      const saved = save(doc, options);
      const title = read(saved).meta.title.c;
      assert.equal(marked(title), expected, `${what} ${JSON.stringify(options)}\n${saved}`);
      assert.deepEqual(title.filter((inline) => inline.t === "Note").map((inline) => inlineText(inline.c[0].c)), ["A note."], what);
    }
    const exported = editorToPandoc(structuredClone(doc), {}).meta.title.c;
    assert.equal(marked(exported), expected, `${what}: exported`);
  }
});

test("math between single dollars only where Pandoc reads them back as the same formula", { skip: noPandoc }, () => {
  // [what, spans of a paragraph, written with InlineMathStyle=single-dollar]
  const math = (text) => ["math", text];
  const cases = [
    ["math between words", ["a ", math("x^2"), " b"], "a $x^2$ b"],
    ["a digit after the math", ["A 2", math("\\times"), "2 matrix."], "A 2$$\\times$$2 matrix."],
    ["a digit after a blank after it", ["A ", math("x"), " 2"], "A $x$ 2"],
    ["a control space at the end", ["a ", math("\\alpha\\ "), "b"], "a $\\alpha\\ $b"],
    ["a control space after a double backslash", ["a ", math("x\\\\ "), " b"], "a $x\\\\$ &#32;b"],
    ["a backslash at the end", ["a ", math("x\\"), " b"], "a $$x\\$$ b"],
    ["an escaped dollar", ["a ", math("\\$"), " b"], "a $\\$$ b"],
    ["a dollar inside", ["a ", math("p $ q"), " b"], "a $$p $ q$$ b"],
    ["a dollar in a text group", ["a ", math("\\text{a $b$ c}"), " b"], "a $\\text{a $b$ c}$ b"],
    ["a run of blanks", ["a ", math("x  y"), " b"], "a $$x  y$$ b"],
    ["blanks at the start, after a word", ["one", math(" two")], "one $two$"],
    ["blanks at both ends", ["one", math(" two "), "three"], "one $two$ three"],
    ["a closing dollar after a blank kept outside", ["a ", math("x "), "2"], "a $x$ 2"],
    ["a line end", ["a ", math("x % c\n+ d"), " e"], "a $$x % c\n+ d$$ e"],
    ["two formulas side by side", [math("a"), math("b")], "$a$$b$"],
    ["math alone", [math("x^2")], "$x^2$"],
    ["math alone with a dollar inside", [math("p $ q")], "$$p $ q$$<!-- -->"],
  ];
  // A formula without the blanks at its ends, but for a control space (a blank after an odd run of
  // backslashes); and those blanks.
  const ends = (text) => {
    const lead = text.match(/^[ \t]*/)[0];
    let trail = text.match(/[ \t]*$/)[0];
    if (trail !== "" && text.slice(0, -trail.length).match(/\\*$/)[0].length % 2 === 1) trail = trail.slice(1);
    return [lead, text.slice(lead.length, text.length - trail.length), trail];
  };
  for (const [what, spans, expected] of cases) {
    const doc = ["text", para(...spans.map((span) => (typeof span === "string" ? ["plain", span] : span)))];
    const saved = save(doc, { mathSingleDollar: true });
    assert.equal(saved, `${expected}\n`, what);
    // Pandoc reads the same formulas and the same text around them, under both styles.
    for (const options of SETTINGS.concat([{ mathSingleDollar: false }])) {
      const written = save(doc, options);
      const reread = read(written).blocks[0].c;
      const formulas = reread.filter((inline) => inline.t === "Math").map((inline) => inline.c[1]);
      const expectedFormulas = spans.filter((span) => typeof span !== "string").map((span) => ends(span[1])[1]);
      assert.deepEqual(formulas, expectedFormulas, `${what}: formulas ${JSON.stringify(options)}\n${written}`);
      const text = spans.map((span) => (typeof span === "string" ? span : ends(span[1])[0] + "<Math>" + ends(span[1])[2])).join("");
      assert.equal(inlineText(reread.filter((inline) => inline.t !== "RawInline")).replace(/ +/g, " ").trim(), text.replace(/ +/g, " ").trim(), `${what}: text ${JSON.stringify(options)}`);
      assert.deepEqual(open(save(open(written), options)), open(written), `${what}: a fixed point ${JSON.stringify(options)}`);
    }
  }
});

// Formulas side by side stay two through the editor page (which loads the document and saves it)
// and the writer, under every setting: Pandoc reads the same formulas from the save.
test("adjacent formulas stay apart", { skip: noPandoc }, () => {
  const cases = [
    ["single dollars", "Adjacent $\\alpha$$x$ and $a$$b$ here."],
    ["double dollars", "Adjacent $$\\beta$$$$y$$ too."],
    ["single then double, double then single", "a $p$$$q$$ and $$r$$$s$ b"],
    ["three, the last before a digit", "x $a$$\\,$$c$2 y"],
    ["two alone in a paragraph", "$$\\beta$$$$y$$"],
    ["a heading", "# $\\alpha$$x$ heading"],
    ["a list item and a quotation", "- $\\alpha$$x$\n\n> $\\alpha$$x$"],
    ["a note", "n[^1]\n\n[^1]: $\\alpha$$x$"],
    ["a cell", "| $\\alpha$$x$ | b |\n|---|---|\n| c | $a$$b$ |"],
  ];
  const formulas = (tree) => JSON.stringify(tree.blocks).match(/"(?:Inline|Display)Math"\},"(?:[^"\\]|\\.)*"/g).map((found) => JSON.parse(found.slice(found.indexOf("},") + 2)));
  for (const [what, markdown] of cases) {
    const opened = page(open(markdown));
    assert.ok(!JSON.stringify(opened).includes("alphax"), `${what}: ${JSON.stringify(opened)}`);
    for (const options of SETTINGS.concat([{ pipetables: false }])) {
      const saved = save(opened, options);
      const label = `${what} ${JSON.stringify(options)}\n--- saved:\n${saved}`;
      assert.deepEqual(formulas(read(saved)), formulas(read(markdown)), label);
      assert.deepEqual(page(open(saved)), opened, label);
    }
  }
});

test("display math beside text keeps its line ends, so a comment ends where it ended", { skip: noPandoc }, () => {
  const cases = [
    ["in a paragraph", "a $$x % comment\n+ c$$ b"],
    ["in a list item", "- a $$x % comment\n  + c$$ b\n\n    more $$y %\n    z$$"],
    ["in a quotation", "> a $$x % comment\n> + c$$ b"],
    ["in a note", "n[^1]\n\n[^1]: a $$\\begin{aligned} x &= 1 \\\\ % first\n    y &= 2 % second\n    \\end{aligned}$$ b"],
    ["inline math across lines", "a $x\ny$ b and $$\\alpha\\ $$ c"],
  ];
  const formulas = (tree) => JSON.stringify(tree.blocks).match(/"(?:Inline|Display)Math"\},"(?:[^"\\]|\\.)*"/g).map((found) => JSON.parse(found.slice(found.indexOf("},") + 2)));
  for (const options of SETTINGS) {
    for (const [what, markdown] of cases) {
      const opened = open(markdown);
      const saved = save(opened, options);
      const label = `${what} ${JSON.stringify(options)}\n--- saved:\n${saved}`;
      assert.deepEqual(formulas(read(saved)), formulas(read(markdown)), label);
      assert.deepEqual(open(saved), opened, label);
      assert.equal(save(open(saved), options), saved, label);
    }
  }
});

// A formula whose lines must be joined (a pipe table's cell, a heading, a term, an image's caption)
// loses its comments with their line ends instead of letting a comment take the rest of the
// formula; a grid table's cell keeps the line ends. TeX reads the same formula from the save.
test("a formula with a comment keeps what TeX reads where its lines are joined", { skip: noPandoc }, () => {
  // What TeX reads of a formula: each comment and its line end gone, the next line's leading blanks
  // with them; other line ends and runs of white space one blank.
  const texReads = (formula) => {
    const lines = formula.split("\n");
    let text = "";
    lines.forEach((line, i) => {
      const comment = /^((?:[^\\%]|\\.)*)%/.exec(line);
      if (comment === null || i === lines.length - 1) text += line + (i < lines.length - 1 ? " " : "");
      else text += comment[1] + (/\\[A-Za-z]+$/.test(comment[1]) && /^[ \t]*[A-Za-z]/.test(lines[i + 1]) ? " " : "\u0000");
    });
    return text.replace(/\u0000[ \t]*/g, "").replace(/\s+/g, " ").trim();
  };
  const formulas = (tree) => JSON.stringify(tree).match(/"(?:Inline|Display)Math"\},"(?:[^"\\]|\\.)*"/g).map((found) => texReads(JSON.parse(found.slice(found.indexOf("},") + 2))));
  const grid = (...lines) => `+--------------+---+\n${lines.map((l, i) => `| ${l.padEnd(12)} | ${i === 0 ? "b" : " "} |`).join("\n")}\n+==============+===+\n| c            | d |\n+--------------+---+`;
  const at0 = { level: 0 };
  const cases = [
    ["a grid cell's formula", grid("$$x % c", "+ y$$")],
    ["a grid cell's formula beside text", grid("a $$x % c", "+ y$$ z")],
    ["a control word before a comment", grid("$$\\alpha%", "x + 1$$")],
    ["a heading", ["text", ["heading", { level: -6 }, ["math", "x % c\n+ y"]]]],
    ["a term", ["text", ["para", at0, ["plain", "T "], ["math", "\\sum_i % over i\n  a_i"]], ["definition", at0, ["plain", "d"]]]],
    ["an image's caption", ["text", ["image", at0, ["url", "p.png"]], ["definition", at0, ["math", "50\\% % half\nx"]]]],
  ];
  for (const [what, source] of cases) {
    const opened = typeof source === "string" ? page(open(source)) : source;
    const expected = typeof source === "string"
      ? formulas(read(source).blocks)
      : source.slice(1).flatMap((block) => block.slice(2)).filter((span) => span[0] === "math").map((span) => texReads(span[1]));
    for (const options of SETTINGS.concat([{ pipetables: false }, { atx: true }])) {
      const saved = save(opened, options);
      const label = `${what} ${JSON.stringify(options)}\n--- saved:\n${saved}`;
      assert.deepEqual(formulas(read(saved).blocks), expected, label);
      // Saving what it wrote writes the same again.
      assert.equal(save(page(open(saved)), options), saved, label);
    }
  }
  // The joining itself: an escaped percent sign is no comment, an escaped backslash does not escape it.
  const joined = [
    ["x % c\n+ y", "x + y"],
    ["a\nb", "a b"],
    ["\\alpha%\nx", "\\alpha x"],
    ["\\beta%\n  %\n\\gamma", "\\beta\\gamma"],
    ["50\\% off % note\n  and", "50\\% off and"],
    ["x\\\\% c\n+y", "x\\\\+y"],
    ["last % c", "last % c"],
  ];
  for (const [formula, line] of joined) {
    assert.equal(texOnOneLine(formula), line, formula);
    assert.equal(texReads(line), texReads(formula), formula);
  }
  // The cell's lines: kept in a grid table, joined without the comment in a pipe table.
  const cell = page(open(grid("$$x % c", "+ y$$")));
  assert.match(save(cell, { pipetables: false }), /^\| \$\$x % c \| b \|\n\| \+ y\$\$   \|   \|$/m);
  assert.match(save(cell, {}), /^\| \$x \+ y\$ \| b \|$/m);
});
