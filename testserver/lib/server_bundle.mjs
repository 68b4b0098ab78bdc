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
// (no esbuild, a read-only tree) the modules are loaded as they are.
//
// The packages that lib/ imports only when a call needs them (the OAuth2 server, jose's JWT
// signer) come in chunks of their own beside it, still loaded at their first use: loaded
// from the packages, file by file, the OAuth2 server cost about 80 ms of CPU and the signer,
// which nearly every run needs for its first token, about 27 ms; from their chunks about 50
// and 6. So a bundle is a directory: the entry (fixture.mjs) and its chunks.
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const BUNDLE_FORMAT = "2"; // part of the name: change it when the build options change

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, "..", "node_modules");
const entry = join(here, "fixture.mjs");
const cacheDir = join(modules, ".cache", "miravolt-testserver");
const external = ["esbuild"];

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
  return `${prefix}${hash.digest("hex").slice(0, 16)}`;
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

// Bundles of this lib/ that a server started before an edit may still load a chunk from.
const KEEP_OLD_BUNDLES_MS = 60 * 60_000;

async function makeBundle(name) {
  const { build } = await import("esbuild");
  const { outputFiles } = await build({
    entryPoints: { fixture: entry },
    bundle: true,
    splitting: true,
    outdir: join(cacheDir, name),
    chunkNames: "[name]-[hash]",
    outExtension: { ".js": ".mjs" },
    platform: "node",
    format: "esm",
    target: "node20",
    external,
    // The OAuth2 server is a CommonJS package: its require() of node's modules needs one.
    banner: { js: 'import { createRequire as __miravoltCreateRequire } from "node:module"; const require = __miravoltCreateRequire(import.meta.url);' },
    plugins: [ownUrls],
    write: false,
    logLevel: "silent",
  });
  mkdirSync(cacheDir, { recursive: true });
  // Written aside and renamed, so a server started alongside reads the whole bundle or none;
  // where one alongside renamed its own first, that one is as good.
  const part = join(cacheDir, `${name}.${process.pid}.part`);
  rmSync(part, { recursive: true, force: true });
  mkdirSync(part);
  for (const file of outputFiles) writeFileSync(join(part, relative(join(cacheDir, name), file.path)), file.contents);
  try {
    renameSync(part, join(cacheDir, name));
  } catch (e) {
    rmSync(part, { recursive: true, force: true });
    if (!existsSync(join(cacheDir, name, "fixture.mjs"))) throw e;
  }
  const now = Date.now();
  for (const old of readdirSync(cacheDir)) {
    if (old === name || !old.startsWith(prefix)) continue;
    const path = join(cacheDir, old);
    try {
      if (old.endsWith(".mjs") || now - statSync(path).mtimeMs > KEEP_OLD_BUNDLES_MS) rmSync(path, { recursive: true, force: true });
    } catch {
      // Removed alongside.
    }
  }
}

// The module namespace of lib/fixture.mjs.
export async function loadFixtureModule() {
  let name;
  try {
    name = bundleName();
    return await import(pathToFileURL(join(cacheDir, name, "fixture.mjs")).href);
  } catch (e) {
    if (name === undefined || e?.code !== "ERR_MODULE_NOT_FOUND") return import("./fixture.mjs");
  }
  try {
    await makeBundle(name);
  } catch {
    return import("./fixture.mjs");
  }
  return import(pathToFileURL(join(cacheDir, name, "fixture.mjs")).href);
}
