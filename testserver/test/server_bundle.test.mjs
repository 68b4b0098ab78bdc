// The server's bundle (lib/server_bundle.mjs): made by the first start that finds none, one
// CommonJS script with the lazily loaded packages in it, and V8's code cache of a start beside
// it, which a later start uses and which, refused, only costs the compile.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { grpcWebCall, servicesToken, startServer } from "./helpers.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const modules = realpathSync(join(here, "..", "node_modules"));
const cacheDir = join(modules, ".cache", "miravolt-testserver");

// A copy of the server in a folder of its own: its lib/ has no bundle yet.
const copy = mkdtempSync(join(tmpdir(), "miravolt-bundle-"));
cpSync(join(here, "..", "lib"), join(copy, "lib"), { recursive: true });
cpSync(join(here, "..", "server.mjs"), join(copy, "server.mjs"));
cpSync(join(here, "..", "package.json"), join(copy, "package.json"));
symlinkSync(modules, join(copy, "node_modules"));
const prefix = `server-${createHash("sha256").update(join(copy, "lib")).digest("hex").slice(0, 16)}-`;
const ours = () => (existsSync(cacheDir) ? readdirSync(cacheDir).filter((name) => name.startsWith(prefix)) : []);
after(() => {
  for (const name of ours()) rmSync(join(cacheDir, name), { recursive: true, force: true });
  rmSync(copy, { recursive: true, force: true });
});

// Signs in on both tiers (the lazily evaluated OAuth2 library and JWT signer) and makes a call.
async function serves(server) {
  const token = await server.token();
  assert.equal(typeof token, "string");
  assert.equal(typeof (await servicesToken(server.base)), "string");
  const answer = await grpcWebCall(server.base, "/miravolt_api.SystemService/GetAvailableFeatures", new Uint8Array(0), { authorization: `Bearer ${token}` });
  assert.equal(answer.trailers["grpc-status"], "0", JSON.stringify(answer.trailers));
  assert.equal(answer.messages.length, 1);
}

async function startServeAndStop() {
  const server = await startServer([], join(copy, "server.mjs"));
  try {
    await serves(server);
  } finally {
    await server.stop();
  }
}

test("two servers started at once make one bundle and one code cache; a refused cache is made again", async () => {
  assert.deepEqual(ours(), []);
  const first = await Promise.all([startServer([], join(copy, "server.mjs")), startServer([], join(copy, "server.mjs"))]);
  try {
    for (const server of first) await serves(server);
  } finally {
    await Promise.all(first.map((server) => server.stop()));
  }
  const made = ours();
  assert.equal(made.length, 1, `one bundle and nothing left aside: ${made}`);
  const bundle = join(cacheDir, made[0]);
  const files = () => readdirSync(bundle).sort();
  const caches = files().filter((name) => name.endsWith(".cache"));
  assert.equal(caches.length, 1, files().join(", "));
  assert.deepEqual(files(), [caches[0], "fixture.cjs"].sort(), "nothing left aside");
  const cache = join(bundle, caches[0]);
  const kept = readFileSync(cache);

  // A start that finds the cache uses it and leaves it as it is.
  await startServeAndStop();
  assert.deepEqual(readFileSync(cache), kept);

  // One V8 refuses (another node's, or damaged) costs the compile and is written again.
  const foreign = Buffer.alloc(kept.length, 0x5a);
  writeFileSync(cache, foreign);
  await startServeAndStop();
  assert.notDeepEqual(readFileSync(cache), foreign);
  assert.deepEqual(files(), [caches[0], "fixture.cjs"].sort());
});
