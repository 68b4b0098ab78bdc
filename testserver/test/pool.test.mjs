// The fixture pool (pool.mjs): many fixtures in one process, each as a server process of its
// own would be; and the folders its fixtures write into, kept apart (lib/scratch_folders.mjs).
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { descriptorPath } from "./helpers.mjs";
import { releaseScratchFolders, removeScratchFolder, scratchFolder } from "../lib/scratch_folders.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const folder = mkdtempSync(join(tmpdir(), "miravolt-pool-test-"));
const socketPath = join(folder, "pool.sock");
let pool;

before(async () => {
  pool = spawn(process.execPath, [join(here, "..", "pool.mjs"), "serve", "--socket", socketPath], { stdio: ["ignore", "pipe", "inherit"] });
  const [line] = await new Promise((resolve, reject) => {
    createInterface({ input: pool.stdout }).once("line", (l) => resolve([l]));
    pool.once("exit", (code) => reject(new Error(`the pool exited with ${code}`)));
  });
  assert.equal(line, "ready");
});

after(async () => {
  const exited = new Promise((resolve) => pool.once("exit", resolve));
  pool.kill("SIGTERM");
  await exited;
  rmSync(folder, { recursive: true, force: true });
});

// One connection to the pool: `ask(line)` answers the next line it sends back.
async function connect() {
  const socket = net.createConnection(socketPath);
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  const lines = createInterface({ input: socket });
  const waiting = [];
  const said = [];
  lines.on("line", (l) => (waiting.length ? waiting.shift()(l) : said.push(l)));
  const next = () => (said.length ? Promise.resolve(said.shift()) : new Promise((resolve) => waiting.push(resolve)));
  return {
    socket,
    ask(line) {
      socket.write(`${line}\n`);
      return next();
    },
  };
}

async function fixture(extra = []) {
  const connection = await connect();
  const first = await connection.ask(JSON.stringify(["--descriptor", descriptorPath(), "--port", "0", ...extra]));
  const match = /^listening 127\.0\.0\.1:(\d+)$/.exec(first);
  assert.ok(match, first);
  const base = `http://127.0.0.1:${match[1]}`;
  const control = async (method, path, body) => {
    const res = await fetch(`${base}/__control/${path}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.ok(res.ok, `${method} ${path}: ${res.status}`);
    return res.json();
  };
  return { ...connection, port: Number(match[1]), base, control };
}

const refuses = async (base) => {
  try {
    await fetch(`${base}/__control/info`);
    return false;
  } catch {
    return true;
  }
};

test("two fixtures of one pool serve at once, each with its own port, settings, faults and sign-in listener", async () => {
  const [a, b] = await Promise.all([fixture(["--signin-port", "0"]), fixture()]);
  assert.notEqual(a.port, b.port);
  await a.control("PATCH", "settings", { offlineChunkSize: 7 });
  await a.control("POST", "faults", { method: "AssetService/GetAsset", kind: "status", code: 9 });
  assert.equal((await a.control("GET", "settings")).offlineChunkSize, 7);
  assert.notEqual((await b.control("GET", "settings")).offlineChunkSize, 7);
  assert.equal((await a.control("GET", "faults")).faults.length, 1);
  assert.equal((await b.control("GET", "faults")).faults.length, 0);
  const signIn = (await a.control("GET", "info")).signInAddress;
  assert.match(signIn, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.equal((await b.control("GET", "info")).signInAddress, null);
  assert.equal(await a.ask("stop"), "stopped");
  assert.ok(await refuses(a.base));
  assert.ok(await refuses(signIn), "the sign-in listener goes with its fixture");
  assert.equal((await b.control("GET", "faults")).faults.length, 0, "the other fixture goes on");
  assert.equal(await b.ask("stop"), "stopped");
});

test("close and listen end and bind the fixture's port again, its data kept; a connection that ends takes its fixture", async () => {
  const a = await fixture();
  await a.control("PATCH", "settings", { offlineChunkSize: 9 });
  assert.equal(await a.ask("close"), "closed");
  assert.ok(await refuses(a.base));
  assert.equal(await a.ask("listen"), `listening 127.0.0.1:${a.port}`);
  assert.equal((await a.control("GET", "settings")).offlineChunkSize, 9);

  a.socket.destroy();
  const deadline = Date.now() + 10_000;
  while (!(await refuses(a.base))) assert.ok(Date.now() < deadline, "the fixture outlived its connection");
});

test("a first line that starts no fixture is answered with why, and the pool goes on", async () => {
  for (const [line, why] of [
    ["not json", /not JSON/],
    [JSON.stringify({ descriptor: "x" }), /array of arguments/],
    [JSON.stringify(["--descriptor", descriptorPath(), "--port", "70000"]), /--port must be 0\.\.65535/],
    [JSON.stringify(["--port", "0"]), /--descriptor is required/],
  ]) {
    const connection = await connect();
    const answer = await connection.ask(line);
    assert.match(answer, /^failed /);
    assert.match(answer, why);
    connection.socket.destroy();
  }
  const a = await fixture();
  assert.equal(await a.ask("stop"), "stopped");
});

test("a fixture's folders are its own: removing or releasing them leaves another's", () => {
  const first = {};
  const second = {};
  const a = scratchFolder(first, "miravolt-pool-test-a-");
  const a2 = scratchFolder(first, "miravolt-pool-test-a-");
  const b = scratchFolder(second, "miravolt-pool-test-b-");
  assert.notEqual(a, a2);
  removeScratchFolder(second, a); // not the second's: stays
  assert.ok(existsSync(a));
  removeScratchFolder(first, a);
  assert.ok(!existsSync(a));
  releaseScratchFolders(first);
  assert.ok(!existsSync(a2));
  assert.ok(existsSync(b));
  releaseScratchFolders(second);
  assert.ok(!existsSync(b));
});
