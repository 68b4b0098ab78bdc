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
// The bundle is a CommonJS script, run through `vm.Script` with V8's code cache: node 20
// keeps no compiled code of ES modules between runs, and compiling the bundle and the
// functions that a start runs cost about a sixth of a start. The first start that finds no
// cache for this node (its version, V8's and the flags it runs with) writes one beside the
// bundle once it listens, and again at its exit, so that it holds the functions the start and
// then its calls compiled. V8 refuses a cache of another version or other flags, or of a
// source of another length (a bundle's name stands for its source, and each bundle has caches
// of its own); a refused, missing or unwritable cache only costs the compile. The whole
// script is strict, as the ES modules it is made of are. The packages that lib/ imports only
// when a call needs them (the OAuth2 server, jose's JWT signer) are in it but evaluated at
// their first use.
import { isAscii } from "node:buffer";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { Script } from "node:vm";

const BUNDLE_FORMAT = "4"; // part of the name: change it when the build options change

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

// Every file under `dir`, by path (joined by hand: path.join cost 5 ms of CPU for lib/).
function filesUnder(dir, into = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = `${dir}${sep}${entry.name}`;
    if (entry.isDirectory()) filesUnder(path, into);
    else if (entry.isFile()) into.push(path);
  }
  return into;
}

function bundleName() {
  const hash = createHash("sha256");
  hash.update(BUNDLE_FORMAT);
  hash.update(readFileSync(join(modules, ".package-lock.json")));
  for (const file of filesUnder(here).sort()) {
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

// An import() of node's own modules, which esbuild leaves as it is, would need a module loader
// for the script (vm's is experimental, and a code cache made without it would drop it): it
// becomes a require() at the same moment.
const builtinImports = {
  name: "builtin-imports",
  setup(build) {
    build.onResolve({ filter: /^node:/ }, (args) => (args.kind === "dynamic-import" ? { path: args.path, namespace: "builtin" } : undefined));
    build.onLoad({ filter: /.*/, namespace: "builtin" }, (args) => ({ contents: `module.exports = require(${JSON.stringify(args.path)});`, loader: "js" }));
  },
};

// Bundles of this lib/ that a server started before an edit may still be reading.
const KEEP_OLD_BUNDLES_MS = 60 * 60_000;

// Writes `contents` to `path` aside and renames it, so that a server started alongside reads
// the whole file or none; where one alongside renamed its own first, that one is as good.
function writeWhole(path, contents) {
  const part = `${path}.${process.pid}.part`;
  writeFileSync(part, contents);
  try {
    renameSync(part, path);
  } catch (e) {
    rmSync(part, { force: true });
    if (!existsSync(path)) throw e;
  }
}

async function makeBundle(name) {
  const { build } = await import("esbuild");
  const { outputFiles, metafile } = await build({
    entryPoints: [entry],
    bundle: true,
    outfile: join(cacheDir, name, "fixture.cjs"),
    platform: "node",
    format: "cjs",
    target: "node20",
    external,
    banner: { js: '"use strict";' },
    plugins: [ownUrls, builtinImports],
    // Every bundled module, connect's included, takes lib/fixture_headers.mjs's Headers for the
    // global one: the global one loads node's whole undici at its first use.
    inject: [join(here, "fixture_headers.mjs")],
    metafile: true,
    write: false,
    logLevel: "silent",
  });
  const [output] = Object.values(metafile.outputs);
  if (output.imports.some((imported) => imported.kind === "dynamic-import")) throw new Error("an import() is left in the bundle");
  // esbuild escapes what is not ASCII in the code but keeps comments as they are; escaped
  // there too (the same text in a string, a template or a name), the script is read as
  // Latin-1, without UTF-8's decoding (3 ms of CPU a start).
  const text = outputFiles[0].text.replace(/[^\0-\x7f]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
  mkdirSync(join(cacheDir, name), { recursive: true });
  writeWhole(join(cacheDir, name, "fixture.cjs"), text);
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
  return text;
}

// The bundle runs as the body of this function, as node runs a CommonJS module.
const WRAPPER = ["(function (exports, require, module, __filename, __dirname) {", "\n})"];

// The code cache of this node for a bundle, beside it: V8 would refuse another's, or one made
// under other flags (given on the command line or in NODE_OPTIONS). V8 compares only the length
// of the source, so the wrapper is part of the name too.
const codeCacheName = () =>
  `fixture-${shortHash(
    [process.version, process.versions.v8, process.arch, ...process.execArgv, process.env.NODE_OPTIONS ?? "", ...WRAPPER].join("\0"),
  )}.cache`;

// Runs the bundle's script; answers its exports and `keepCodeCache`, which writes the code
// cache of what has been compiled until then where there was none or V8 refused it (each
// time it is called: the server calls it once it listens and at its exit).
function runBundle(dir, source) {
  const file = join(dir, "fixture.cjs");
  const cacheFile = join(dir, codeCacheName());
  let cachedData;
  try {
    cachedData = readFileSync(cacheFile);
  } catch {
    // None yet.
  }
  const script = new Script(`${WRAPPER[0]}${source}${WRAPPER[1]}`, { filename: file, cachedData });
  const module = { exports: {} };
  script.runInThisContext().call(undefined, module.exports, createRequire(file), module, file, dir);
  const keep = cachedData === undefined || script.cachedDataRejected;
  const keepCodeCache = () => {
    if (!keep) return;
    try {
      writeWhole(cacheFile, script.createCachedData());
    } catch {
      // A read-only tree: every start compiles.
    }
  };
  return { ...module.exports, keepCodeCache };
}

// The exports of lib/fixture.mjs, and `keepCodeCache()`, for the server to call once it
// listens (a no-op where there is nothing to keep).
export async function loadFixtureModule() {
  let name;
  let source;
  try {
    name = bundleName();
    const bytes = readFileSync(join(cacheDir, name, "fixture.cjs"));
    source = isAscii(bytes) ? bytes.toString("latin1") : bytes.toString("utf8");
  } catch (e) {
    if (name === undefined || e?.code !== "ENOENT") return unbundled();
  }
  if (source === undefined) {
    try {
      source = await makeBundle(name);
    } catch {
      return unbundled();
    }
  }
  return runBundle(join(cacheDir, name), source);
}

async function unbundled() {
  return { ...(await import("./fixture.mjs")), keepCodeCache: () => {} };
}
