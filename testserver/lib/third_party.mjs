// protobuf-es and connect, as the rest of the server imports them.
//
// Node 20 loads those packages as some 150 ES modules one by one, each resolved, read and
// compiled on its own, which costs more CPU than all else a start does, and the integration
// tests start the server hundreds of times. So they are loaded from one file that esbuild
// bundles from third_party_exports.mjs: it lives in node_modules/.cache, named by a hash of
// the installed packages (npm's node_modules/.package-lock.json) and of that entry, so a
// new install or a changed entry makes a new one. The first start that finds none makes it;
// where it cannot (no esbuild, a read-only tree) the packages are loaded as they are.
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const BUNDLE_FORMAT = "1"; // part of the name: change it when the build options change

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, "..", "node_modules");
const entry = join(here, "third_party_exports.mjs");
const cacheDir = join(modules, ".cache", "miravolt-testserver");

function bundleName() {
  const hash = createHash("sha256");
  hash.update(BUNDLE_FORMAT);
  hash.update(readFileSync(join(modules, ".package-lock.json")));
  hash.update(readFileSync(entry));
  return `third_party-${hash.digest("hex").slice(0, 16)}.mjs`;
}

async function makeBundle(name) {
  const { buildSync } = await import("esbuild");
  const { outputFiles } = buildSync({
    entryPoints: [entry],
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    write: false,
    logLevel: "silent",
  });
  mkdirSync(cacheDir, { recursive: true });
  // Written aside and renamed, so a server started alongside reads the whole file or none.
  const part = join(cacheDir, `${name}.${process.pid}.part`);
  writeFileSync(part, outputFiles[0].contents);
  renameSync(part, join(cacheDir, name));
  for (const old of readdirSync(cacheDir)) {
    if (old !== name && old.startsWith("third_party-") && old.endsWith(".mjs")) rmSync(join(cacheDir, old), { force: true });
  }
}

async function load() {
  let name;
  try {
    name = bundleName();
    return await import(pathToFileURL(join(cacheDir, name)).href);
  } catch (e) {
    if (name === undefined || e?.code !== "ERR_MODULE_NOT_FOUND") return import("./third_party_exports.mjs");
  }
  try {
    await makeBundle(name);
    return await import(pathToFileURL(join(cacheDir, name)).href);
  } catch {
    return import("./third_party_exports.mjs");
  }
}

export const {
  Code,
  ConnectError,
  FileDescriptorSetSchema,
  connectNodeAdapter,
  create,
  createContextKey,
  createContextValues,
  createFileRegistry,
  fromBinary,
  fromJson,
  toJson,
} = await load();
