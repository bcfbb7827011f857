// Long documents in the program itself: the built Orvel opens real Markdown documentation of
// 100 KB to 2 MB from its command line, on its own X display, and the page is driven through Qt
// WebEngine's DevTools protocol (QTWEBENGINE_REMOTE_DEBUGGING). Prints, side by side:
// - open from the command line to an editable window, against `pandoc -f markdown-smart -t json`
//   alone on the same file;
// - keystroke, Enter and Backspace latency to the next frame, and the page's own work per key, in the
//   1 MB document and in an empty one;
// - save of the 1 MB document (Ctrl+S on the window, until the file is written);
// - copy of the whole 100 KB document (Ctrl+C on the window, until the clipboard holds something new,
//   which a small Tk client on the same display watches: needs python3 with tkinter);
// - memory of all the program's processes with the 1 MB document open (also once something was
//   selected, when Pandoc's HTML writer waits for a copy), against ghostwriter (a peer
//   Markdown editor with a live preview) with the same file, when it is installed
//   (`apt-get install ghostwriter`; without it no figure of it is printed).
// The corpus is built at run time from the Markdown documentation installed under /usr/share/doc.
//
// Usage: node bench/long-documents.bench.js   (ORVEL_BUILD_DIR selects another build folder,
// ORVEL_BENCH_RUNS the number of opens per size, 3 by default; ORVEL_BENCH_ONLY a comma-separated
// choice of open, keys, memory, save, copy: only those are measured)
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { cutAtParagraph, installedDocumentation } from "./documents.js";
import { median, root } from "./lib.js";

const require = createRequire(import.meta.url);
const WebSocket = require("playwright-core/lib/utilsBundle").ws;

const buildDir = process.env.ORVEL_BUILD_DIR ? resolve(process.env.ORVEL_BUILD_DIR) : join(root, "build");
const orvel = join(buildDir, "orvel");
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const runs = Number(process.env.ORVEL_BENCH_RUNS) || 3;
const only = process.env.ORVEL_BENCH_ONLY ? new Set(process.env.ORVEL_BENCH_ONLY.split(",")) : null;
const measures = (part) => only === null || only.has(part);
const now = () => Number(process.hrtime.bigint()) / 1e6;

// ---------------------------------------------------------------------------------------------
// The program on a display of its own, and its page through the DevTools protocol.

function startDisplay() {
  let number = 90 + (process.pid % 300);
  while (existsSync(`/tmp/.X${number}-lock`) || existsSync(`/tmp/.X11-unix/X${number}`)) number++;
  const server = spawn("Xvfb", [`:${number}`, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], { stdio: "ignore" });
  return { server, display: `:${number}`, socket: `/tmp/.X11-unix/X${number}` };
}

async function waitFor(condition, what, timeoutMs = 300000) {
  const start = now();
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (now() - start > timeoutMs) throw new Error(`timed out waiting for ${what}`);
    await sleep(10);
  }
}

class Page {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.waiting = new Map();
    socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      const pending = this.waiting.get(message.id);
      if (pending) {
        this.waiting.delete(message.id);
        if (message.error) pending.reject(new Error(message.error.message));
        else pending.resolve(message.result);
      }
    });
  }
  static async connect(port) {
    const target = await waitFor(async () => {
      try {
        const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        return list.find((t) => t.type === "page" && t.url.startsWith("orvel:"));
      } catch {
        return null;
      }
    }, "the editor page");
    const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((done, fail) => {
      socket.once("open", done);
      socket.once("error", fail);
    });
    return new Page(socket);
  }
  send(method, params = {}) {
    const id = this.next++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) throw new Error(result.exceptionDetails.exception?.description ?? "page error");
    return result.result.value;
  }
  close() {
    this.socket.close();
  }
}

// Starts Orvel on a file (or an empty document) with private settings; answers {child, page,
// openMs}: openMs is the time from the start of the process until the page answers with the whole
// document installed.
async function startOrvel(display, file, blocksAtLeast) {
  const home = mkdtempSync(join(tmpdir(), "orvel-bench-home-"));
  const port = 20000 + Math.floor(Math.random() * 20000);
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
  const start = now();
  const child = spawn(orvel, file ? [file] : ["--new"], { env, stdio: "ignore" });
  const page = await Page.connect(port);
  await waitFor(
    () => page.evaluate(`!!(window.editor && editor.getContent().blocks.size >= ${blocksAtLeast})`).catch(() => false),
    "the document"
  );
  const openMs = now() - start;
  return {
    child,
    page,
    openMs,
    stop() {
      page.close();
      child.kill("SIGKILL");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

function pandocAloneMs(file) {
  const start = now();
  execFileSync("pandoc", ["-f", "markdown-smart", "-t", "json", "--", file], { maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "ignore"] });
  return now() - start;
}

// The number of blocks pandoc gives a file, as a lower bound for "the document is installed".
function blockCount(file) {
  const json = JSON.parse(execFileSync("pandoc", ["-f", "markdown-smart", "-t", "json", "--", file], { maxBuffer: 1 << 30, stdio: ["ignore", "pipe", "ignore"] }));
  return json.blocks.length;
}

// ---------------------------------------------------------------------------------------------
// Keys: each key goes in through the DevTools protocol; the page records, per key, its own work
// (from the key-down until the last change of the DOM it made in that task, or the end of the
// key-down for keys it handles itself) and the time until the frame after that change.

const probe = `(() => {
  if (window.keyProbe) { window.keyProbe.length = 0; return; }
  const records = (window.keyProbe = []);
  let current = null;
  const touched = () => {
    if (!current) return;
    const key = current;
    key.work = performance.now() - key.start;
    if (!key.framed) {
      key.framed = true;
      requestAnimationFrame(() => setTimeout(() => { key.frame = performance.now() - key.start; records.push(key); }, 0));
    }
  };
  window.addEventListener("keydown", (e) => { current = { start: e.timeStamp || performance.now(), work: 0, framed: false }; }, true);
  window.addEventListener("keydown", touched, false);
  new MutationObserver(touched).observe(document, { subtree: true, childList: true, characterData: true });
})()`;

const keys = {
  keystroke: { key: "x", code: "KeyX", text: "x", windowsVirtualKeyCode: 88 },
  Enter: { key: "Enter", code: "Enter", text: "\r", windowsVirtualKeyCode: 13 },
  Backspace: { key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 },
};

async function pressKeys(page, name, count) {
  await page.evaluate(probe);
  const k = keys[name];
  for (let i = 0; i < count; i++) {
    const before = await page.evaluate("keyProbe.length");
    await page.send("Input.dispatchKeyEvent", { type: k.text ? "keyDown" : "rawKeyDown", ...k });
    await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: k.key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode });
    await waitFor(() => page.evaluate(`keyProbe.length > ${before}`), `the frame after ${name}`, 60000);
  }
  const records = await page.evaluate("keyProbe.map((r) => [r.work, r.frame])");
  return { work: median(records.map((r) => r[0])), frame: median(records.map((r) => r[1])) };
}

// Puts the caret into a paragraph in the middle of the document, at the end of its first span,
// with the paragraph in view.
async function caretInTheMiddle(page) {
  await page.evaluate(`(() => {
    const blocks = editor.getContent().blocks;
    let b = blocks.size >> 1;
    while (b < blocks.size - 1 && !(blocks.get(b).Type === "Plain" && blocks.get(b).Spans.get(0).Text.length > 10)) b++;
    editor.element.focus();
    const length = blocks.get(b).Spans.get(0).Text.length;
    editor.setState(editor.getState().set("selection", Range(Point(b, 0, length))));
    if (editor.doc.revealSelection) editor.doc.revealSelection();
    else window.getSelection().focusNode.parentNode.scrollIntoView({ block: "center" });
  })()`);
  await page.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
}

async function keyFigures(page) {
  await caretInTheMiddle(page);
  const figures = {};
  figures.keystroke = await pressKeys(page, "keystroke", 20);
  figures.Enter = await pressKeys(page, "Enter", 10);
  figures.Backspace = await pressKeys(page, "Backspace", 10);
  return figures;
}

// Resident (RSS) and proportional (PSS) size of a process and every process under it, in MB.
function memoryOf(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  let rss = 0;
  let pss = 0;
  let processes = 0;
  const visit = (p) => {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, "utf8");
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]);
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]);
      processes++;
    } catch {}
    for (const c of children.get(p) ?? []) visit(c);
  };
  visit(pid);
  return { rss: rss / 1024, pss: pss / 1024, processes };
}

function onPath(command) {
  return (process.env.PATH ?? "").split(":").some((dir) => dir && existsSync(join(dir, command)));
}

// The memory of `pid` and its descendants once their size has settled: two samples a second apart
// within 1%, at least 5 s after the call (at most 60 s).
async function settledMemory(pid) {
  const start = now();
  let last = memoryOf(pid);
  for (;;) {
    await sleep(1000);
    const next = memoryOf(pid);
    if ((Math.abs(next.rss - last.rss) <= 0.01 * last.rss && now() - start >= 5000) || now() - start > 60000) return next;
    last = next;
  }
}

// ghostwriter with `file`, on its own settings, editor and preview as it starts: its memory once the
// window shows and its size has settled (two samples a second apart within 1%, or 60 s).
async function ghostwriterMemory(display, file) {
  const home = mkdtempSync(join(tmpdir(), "orvel-bench-ghostwriter-"));
  const env = { ...process.env, DISPLAY: display, HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data"), XDG_CACHE_HOME: join(home, "cache") };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
  const child = spawn("ghostwriter", [file], { env, stdio: "ignore", detached: true });
  try {
    await waitFor(() => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)], { env, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim() !== "";
      } catch {
        return false;
      }
    }, "ghostwriter's window", 120000);
    return await settledMemory(child.pid);
  } finally {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    rmSync(home, { recursive: true, force: true });
  }
}

// Ctrl+S on the program's window through the X server; the time until the file has changed.
async function saveMs(display, pid, file) {
  const env = { ...process.env, DISPLAY: display };
  const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { env, encoding: "utf8" })
    .split("\n")
    .filter(Boolean);
  const before = statSync(file).mtimeMs;
  const size = statSync(file).size;
  execFileSync("xdotool", ["windowfocus", "--sync", windows[0]], { env });
  const start = now();
  execFileSync("xdotool", ["key", "--window", windows[0], "ctrl+s"], { env });
  await waitFor(() => {
    const s = statSync(file);
    return s.mtimeMs !== before || s.size !== size;
  }, "the saved file", 120000);
  return now() - start;
}

// ---------------------------------------------------------------------------------------------
// Copy: Ctrl+C on the program's window with the whole document selected, timed until the clipboard
// holds something new. The watcher puts a marker on the clipboard for each copy (one line on its
// standard input), answers "marked", and answers "copied <bytes>" once the clipboard holds other text.

const clipboardWatcher = `
import sys, time, tkinter
root = tkinter.Tk()
root.withdraw()
def content():
    try:
        return root.clipboard_get(type="UTF8_STRING")
    except tkinter.TclError:
        return None
print("ready", flush=True)
for n, line in enumerate(sys.stdin):
    marker = "orvel-bench-marker-%d" % n
    root.clipboard_clear()
    root.clipboard_append(marker)
    root.update()
    print("marked", flush=True)
    while True:
        root.update()
        text = content()
        if text is not None and text != marker:
            print("copied %d" % len(text.encode("utf-8")), flush=True)
            break
        time.sleep(0.002)
`;

// Page script: the whole document selected, as Select All does.
const selectAll = `(() => {
  const state = editor.getState();
  editor.element.focus();
  editor.setState(state.set("selection", Range(Point(0, 0, 0), Point(state.blocks.size - 1, 0, 0))));
})()`;

// {times, bytes}: `copies` copies of the whole document `file`, a user's pause apart, in a program
// started for them; the first is the first copy of that program.
async function copyTimes(display, file, blocks, copies) {
  const env = { ...process.env, DISPLAY: display };
  const watcher = spawn("python3", ["-c", clipboardWatcher], { env, stdio: ["pipe", "pipe", "ignore"] });
  const lines = [];
  let pending = "";
  watcher.stdout.on("data", (data) => {
    pending += String(data);
    const parts = pending.split("\n");
    pending = parts.pop();
    lines.push(...parts);
  });
  const exited = new Promise((done) => watcher.on("exit", done));
  const nextLine = () =>
    Promise.race([
      waitFor(() => lines.shift(), "the clipboard watcher", 120000),
      exited.then(() => {
        throw new Error("the clipboard watcher ended (python3 with tkinter is needed)");
      }),
    ]);
  const program = await startOrvel(display, file, blocks);
  try {
    if ((await nextLine()) !== "ready") throw new Error("the clipboard watcher did not start");
    await program.page.evaluate(selectAll);
    const window = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(program.child.pid)], { env, encoding: "utf8" })
      .split("\n")
      .filter(Boolean)[0];
    execFileSync("xdotool", ["windowfocus", "--sync", window], { env });
    const times = [];
    let bytes = 0;
    for (let i = 0; i < copies; i++) {
      await sleep(2000);  // what a user takes between two copies, at the least
      watcher.stdin.write("\n");
      if ((await nextLine()) !== "marked") throw new Error("the clipboard watcher did not take the clipboard");
      const start = now();
      execFileSync("xdotool", ["key", "--window", window, "ctrl+c"], { env });
      const copied = await nextLine();
      times.push(now() - start);
      bytes = Number(copied.split(" ")[1]);
    }
    return { times, bytes };
  } finally {
    watcher.kill();
    program.stop();
  }
}

// ---------------------------------------------------------------------------------------------

async function main() {
  if (!existsSync(orvel)) throw new Error(`${orvel} is missing: build Orvel first`);
  const corpus = installedDocumentation();
  const work = mkdtempSync(join(tmpdir(), "orvel-long-"));
  const { server, display, socket } = startDisplay();
  try {
    await waitFor(() => existsSync(socket), "the X display", 20000);
    console.log(`corpus: ${corpus.files} Markdown documents from /usr/share/doc, ${(corpus.text.length / 1e6).toFixed(2)} MB joined`);
    if (!onPath("ghostwriter")) console.log("ghostwriter: not installed on this machine; no figures of it.");
    console.log("");

    const sizes = [
      ["100 KB", 100e3],
      ["500 KB", 500e3],
      ["1 MB", 1e6],
      ["2 MB", 2e6],
    ];
    const files = {};
    console.log(`open from the command line to an editable window, against pandoc alone (median of ${runs})`);
    console.log(`${"size".padEnd(8)} ${"blocks".padStart(7)} ${"orvel ms".padStart(10)} ${"pandoc ms".padStart(10)} ${"ratio".padStart(7)}  target`);
    for (const [label, bytes] of sizes) {
      const text = cutAtParagraph(corpus.text, bytes);
      if (text.length < bytes * 0.9) {
        console.log(`${label.padEnd(8)} (the corpus holds only ${text.length} bytes)`);
        continue;
      }
      const file = join(work, `${label.replace(" ", "")}.md`);
      writeFileSync(file, text);
      files[label] = file;
      if (!measures("open")) continue;
      const blocks = blockCount(file);
      const opens = [];
      const pandocs = [];
      for (let run = 0; run < runs; run++) {
        pandocs.push(pandocAloneMs(file));
        const program = await startOrvel(display, file, blocks);
        opens.push(program.openMs);
        program.stop();
      }
      const open = median(opens);
      const pandoc = median(pandocs);
      console.log(
        `${label.padEnd(8)} ${String(blocks).padStart(7)} ${open.toFixed(0).padStart(10)} ${pandoc.toFixed(0).padStart(10)} ${(open / pandoc).toFixed(2).padStart(6)}x  <= ${(2 * pandoc + 500).toFixed(0)} ms`
      );
    }

    if (measures("keys") || measures("memory") || measures("save")) {
      const file = files["1 MB"];
      const big = await startOrvel(display, file, blockCount(file));
      if (measures("keys")) {
        console.log("\nkeys to the next frame, and the page's work per key (medians; ms)");
        const empty = await startOrvel(display, null, 1);
        const emptyKeys = await keyFigures(empty.page);
        empty.stop();
        const bigKeys = await keyFigures(big.page);
        console.log(`${"key".padEnd(10)} ${"empty frame".padStart(12)} ${"1 MB frame".padStart(11)} ${"ratio".padStart(7)} ${"empty work".padStart(11)} ${"1 MB work".padStart(10)}`);
        for (const name of Object.keys(keys)) {
          const e = emptyKeys[name];
          const b = bigKeys[name];
          console.log(
            `${name.padEnd(10)} ${e.frame.toFixed(1).padStart(12)} ${b.frame.toFixed(1).padStart(11)} ${(b.frame / e.frame).toFixed(2).padStart(6)}x ${e.work.toFixed(1).padStart(11)} ${b.work.toFixed(1).padStart(10)}`
          );
        }
        console.log("targets: 1 MB frame <= 1.5x empty; page work <= 16 ms");
      }

      if (measures("memory")) {
        const memory = memoryOf(big.child.pid);
        const describe = (m) => `${m.processes} processes, RSS ${m.rss.toFixed(0)} MB, PSS ${m.pss.toFixed(0)} MB`;
        console.log(`\nmemory with the 1 MB document open: orvel ${describe(memory)}`);
        if (onPath("ghostwriter")) {
          try {
            console.log(`${" ".repeat(36)}ghostwriter ${describe(await ghostwriterMemory(display, file))}`);
          } catch (e) {
            console.log(`ghostwriter: not measured (${e.message})`);
          }
        }
        // Once the user has selected something, Pandoc's HTML writer waits for a copy.
        await big.page.evaluate(selectAll);
        const selected = await settledMemory(big.child.pid);
        console.log(`${" ".repeat(13)}after a first selection: orvel ${describe(selected)}`);
      }

      if (measures("save")) {
        try {
          const ms = await saveMs(display, big.child.pid, file);
          console.log(`save of the 1 MB document (Ctrl+S until the file changed): ${ms.toFixed(0)} ms   target <= 1000 ms`);
        } catch (e) {
          console.log(`save of the 1 MB document: not measured (${e.message})`);
        }
      }
      big.stop();
    }

    if (measures("copy")) {
      try {
        const { times, bytes } = await copyTimes(display, files["100 KB"], blockCount(files["100 KB"]), 6);
        console.log(
          `copy of the whole 100 KB document (${(bytes / 1000).toFixed(0)} KB of Markdown; Ctrl+C until the clipboard changed): ` +
            `first ${times[0].toFixed(0)} ms, then median ${median(times.slice(1)).toFixed(0)} ms (${times.slice(1).map((t) => t.toFixed(0)).join(" ")})   target <= 300 ms`
        );
      } catch (e) {
        console.log(`copy of the 100 KB document: not measured (${e.message})`);
      }
    }
  } finally {
    server.kill();
    rmSync(work, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  }
);
