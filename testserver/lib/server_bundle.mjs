// The server's own modules (lib/), with protobuf-es and connect, loaded from one file.
//
// Node 20 resolves, reads and compiles each of the ninety modules of lib/ on its own: the
// stats, path resolution and reads of that cost a start more than the rest of the module
// loading, and the integration tests start the server about a thousand times. So
// server.mjs loads lib/fixture.mjs from one file that esbuild bundles, with
// lib/third_party_exports.mjs in place of lib/third_party.mjs (the packages then come in
// the same file). It lives beside the packages' bundle in node_modules/.cache, named by a
// hash of this lib/ directory's path (the bundle names its files by path) and by a hash of
// every file in it and of the installed packages, so that an edited file or a new install
// makes a new one (a module of lib/ that came to import a file from outside lib/ would have
// to add that file to the hash). The first start that finds none makes it; where it cannot
// (no esbuild, a read-only tree) the modules are loaded as they are. The packages that lib/ loads only when
// a call needs them (the OAuth2 server, jose) stay outside, as they were.
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const BUNDLE_FORMAT = "1"; // part of the name: change it when the build options change

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, "..", "node_modules");
const entry = join(here, "fixture.mjs");
const cacheDir = join(modules, ".cache", "miravolt-testserver");
const external = ["@node-oauth/oauth2-server", "jose", "jose/*", "esbuild"];

const shortHash = (...parts) => {
  const hash = createHash("sha256");
  for (const part of parts) hash.update(part);
  return hash.digest("hex").slice(0, 16);
};

// Worktrees may share one node_modules: each lib/ has bundles of its own name.
const prefix = `server-${shortHash(here)}-`;

function bundleName() {
  const hash = createHash("sha256");
  hash.update(BUNDLE_FORMAT);
  hash.update(readFileSync(join(modules, ".package-lock.json")));
  const files = readdirSync(here, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name))
    .sort();
  for (const file of files) {
    hash.update(`\0${file}\0`);
    hash.update(readFileSync(file));
  }
  return `${prefix}${hash.digest("hex").slice(0, 16)}.mjs`;
}

// In the bundle `import.meta.url` would name the bundle; each module keeps its own.
const ownUrls = {
  name: "own-urls",
  setup(build) {
    build.onResolve({ filter: /^\.\/third_party\.mjs$/ }, (args) => ({ path: join(args.resolveDir, "third_party_exports.mjs") }));
    build.onLoad({ filter: /\.m?js$/ }, (args) => {
      if (args.path.includes(`${join("node_modules", "")}`)) return undefined;
      const text = readFileSync(args.path, "utf8");
      if (!text.includes("import.meta.url")) return undefined;
      return { contents: text.replaceAll("import.meta.url", JSON.stringify(pathToFileURL(args.path).href)), loader: "js" };
    });
  },
};

async function makeBundle(name) {
  const { build } = await import("esbuild");
  const { outputFiles } = await build({
    entryPoints: [entry],
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    external,
    plugins: [ownUrls],
    write: false,
    logLevel: "silent",
  });
  mkdirSync(cacheDir, { recursive: true });
  // Written aside and renamed, so a server started alongside reads the whole file or none.
  const part = join(cacheDir, `${name}.${process.pid}.part`);
  writeFileSync(part, outputFiles[0].contents);
  renameSync(part, join(cacheDir, name));
  for (const old of readdirSync(cacheDir)) {
    if (old !== name && old.startsWith(prefix) && old.endsWith(".mjs")) rmSync(join(cacheDir, old), { force: true });
  }
}

// The module namespace of lib/fixture.mjs.
export async function loadFixtureModule() {
  let name;
  try {
    name = bundleName();
    return await import(pathToFileURL(join(cacheDir, name)).href);
  } catch (e) {
    if (name === undefined || e?.code !== "ERR_MODULE_NOT_FOUND") return import("./fixture.mjs");
  }
  try {
    await makeBundle(name);
  } catch {
    return import("./fixture.mjs");
  }
  return import(pathToFileURL(join(cacheDir, name)).href);
}
