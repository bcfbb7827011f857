// Writes the program's acknowledgments text (resource 225) from what the build actually ships:
//   - every npm package that esbuild put into the editor page or a converter script (the metafiles
//     that tools/bundle.mjs writes beside the bundles), with its version and its licence text, and its
//     PATENTS or NOTICE file when it has one. A bundled package without a licence text fails the build;
//   - the native components: Qt 6 and Qt WebEngine (notices in res/acknowledgments/ with the licence
//     texts from /usr/share/common-licenses), Duktape and JsonCpp (their Debian copyright files), every
//     Hunspell dictionary converted for spell checking (the copyright file of the Debian package that
//     installed it), and the toolbar icon set.
//
//   node tools/acknowledgments.mjs <bundle folder> <output file> key=value ...
// with the keys qt (Qt's version), duktape (Duktape's version) and jsoncpp (JsonCpp's version), and
// dictionary=<path of a .dic file> once for each converted dictionary.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");

function fail(message) {
  throw new Error(`acknowledgments: ${message}`);
}

function read(path) {
  if (!existsSync(path))
    fail(`${path} is missing`);
  return readFileSync(path, "utf8").replace(/\r\n?/g, "\n").replace(/\s+$/, "");
}

function section(title, body) {
  return `${title}\n${"=".repeat(title.length)}\n\n${body}\n`;
}

// The package folders that a metafile's inputs lie in ("node_modules/react", "node_modules/a/node_modules/b").
export function packageFolders(metafile) {
  const folders = new Set();
  for (const input of Object.keys(metafile.inputs)) {
    const match = input.replace(/\\/g, "/").match(/^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//);
    if (match)
      folders.add(match[1]);
  }
  return folders;
}

const licenceFile = /^(licen[cs]e|copying)(\.(md|txt|markdown))?$|^(licen[cs]e|copying)[-_.]/i;
const extraFile = /^(patents|notice)(\.(md|txt))?$/i;

// Name, version, and notice text of the npm package in `folder` (relative to the repository's root,
// or absolute). Throws when the package has no licence text.
export function npmPackage(folder) {
  const dir = resolve(root, folder);
  const manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
  const files = readdirSync(dir).sort();
  const licences = files.filter((f) => licenceFile.test(f));
  if (licences.length === 0)
    fail(`the bundled package ${manifest.name} ${manifest.version} (${folder}) has no licence text`);
  const texts = [...licences, ...files.filter((f) => extraFile.test(f))].map((f) => read(join(dir, f)));
  return { name: manifest.name, version: manifest.version, text: texts.join("\n\n") };
}

function debianPackageOf(path) {
  try {
    return execFileSync("dpkg-query", ["-S", path], { encoding: "utf8" }).split(":")[0].trim();
  } catch {
    fail(`no package is known to have installed ${path}, so its licence cannot be named`);
  }
}

function debianVersion(pkg) {
  try {
    return execFileSync("dpkg-query", ["-W", "-f=${Version}", pkg], { encoding: "utf8" }).trim();
  } catch {
    return "";
  }
}

export function generate(bundleDir, options) {
  const bundles = JSON.parse(readFileSync(join(root, "convert/scripts/bundles.json"), "utf8"));
  const usedBy = new Map();  // package folder -> bundle names
  for (const b of bundles) {
    const metafile = JSON.parse(read(join(bundleDir, `${b.id}.meta.json`)));
    for (const folder of packageFolders(metafile)) {
      if (!usedBy.has(folder))
        usedBy.set(folder, []);
      usedBy.get(folder).push(b.name);
    }
  }
  const packages = [...usedBy.keys()].map((folder) => ({ ...npmPackage(folder), usedIn: usedBy.get(folder) }));
  packages.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));

  const parts = [
    "Orvel is built on the work of the projects below. Each is named with the version that this copy of\n" +
      "Orvel contains, followed by its own notice and licence terms.\n",
  ];
  for (const p of packages) {
    parts.push(section(`${p.name} ${p.version}`,
                       `Included in: ${p.usedIn.join(", ")} (from the npm package "${p.name}").\n\n${p.text}`));
  }
  const licences = "/usr/share/common-licenses";
  parts.push(section(`Qt ${options.qt}`, `${read(join(root, "res/acknowledgments/qt.txt"))}\n\n` +
                                          `${read(join(licences, "LGPL-3"))}\n\n${read(join(licences, "GPL-3"))}`));
  parts.push(section(`Qt WebEngine ${options.qt}`, read(join(root, "res/acknowledgments/qtwebengine.txt"))));
  parts.push(section(`Duktape ${options.duktape}`,
                     `The converter scripts run in Duktape, https://duktape.org/.\n\n${read("/usr/share/doc/duktape-dev/copyright")}`));
  parts.push(section(`JsonCpp ${options.jsoncpp}`,
                     `Dialogs read and write JSON with JsonCpp, https://github.com/open-source-parsers/jsoncpp.\n\n` +
                       read("/usr/share/doc/libjsoncpp-dev/copyright")));
  for (const dic of options.dictionaries) {
    const pkg = debianPackageOf(dic);
    const version = debianVersion(pkg);
    parts.push(section(`Hunspell dictionary ${basename(dic, ".dic")}${version ? ` ${version}` : ""}`,
                       `The spell-check dictionary ${basename(dic, ".dic").replace("_", "-")}.bdic is converted from ` +
                         `${dic} of the Debian package "${pkg}".\n\n${read(`/usr/share/doc/${pkg}/copyright`)}`));
  }
  parts.push(section("Tabler Icons", read(join(root, "res/acknowledgments/tabler-icons.txt"))));
  return parts.join("\n\n");
}

function main() {
  const [bundleDir, output, ...rest] = process.argv.slice(2);
  if (!bundleDir || !output)
    fail("usage: acknowledgments.mjs <bundle folder> <output file> key=value ...");
  const options = { qt: "", duktape: "", jsoncpp: "", dictionaries: [] };
  for (const arg of rest) {
    const [key, value] = [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)];
    if (key === "dictionary")
      options.dictionaries.push(value);
    else if (key in options)
      options[key] = value;
    else
      fail(`unknown argument ${arg}`);
  }
  writeFileSync(output, generate(resolve(bundleDir), options) + "\n");
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    main();
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
