// Opens the built editor page in Debian's Chromium through playwright-core. The page is the same
// HTML that the program embeds (ORVEL_WEB_DIR/201.html, made by the build).
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function webDir() {
  return resolve(process.env.ORVEL_WEB_DIR || "build/web");
}

// Starts a browser with a fresh profile folder; close() ends it and removes the folder.
export async function launchBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), "orvel-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// A new tab holding the editor page, loaded and with its scripts run.
export async function openEditorPage(browser) {
  const file = join(webDir(), "201.html");
  if (!existsSync(file)) throw new Error(`${file} is missing: build Orvel first`);
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.goto(pathToFileURL(file).href);
  page.orvelErrors = errors;
  return page;
}
