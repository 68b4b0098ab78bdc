// The server's bundle (lib/server_bundle.mjs): made by the first start that finds none, a
// directory of the entry and its chunks, the lazily loaded packages among them.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdtempSync, readdirSync, realpathSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { servicesToken, startServer } from "./helpers.mjs";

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

test("two servers started at once make one bundle, whose chunks sign in", async () => {
  assert.deepEqual(ours(), []);
  const servers = await Promise.all([startServer([], join(copy, "server.mjs")), startServer([], join(copy, "server.mjs"))]);
  try {
    const made = ours();
    assert.equal(made.length, 1, `one bundle and nothing left aside: ${made}`);
    const files = readdirSync(join(cacheDir, made[0]));
    assert.ok(files.includes("fixture.mjs"), files.join(", "));
    assert.ok(files.some((name) => name.startsWith("oauth2-server-")), files.join(", "));
    for (const server of servers) {
      assert.equal(typeof (await server.token()), "string");
      assert.equal(typeof (await servicesToken(server.base)), "string");
    }
  } finally {
    await Promise.all(servers.map((server) => server.stop()));
  }
});
