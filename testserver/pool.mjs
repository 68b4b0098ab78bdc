#!/usr/bin/env node
// Many fixture servers in one process, for a test run that starts about a thousand of them: a
// server process of its own costs each test node's start and the loading of lib/ (about a
// tenth of a CPU-second), a fixture in this process only its demo data and its listener.
//
//   node testserver/pool.mjs [serve] --socket <path> [--watch-pid N]
//   node testserver/pool.mjs start --socket <path>     (a test run's setup: its pools)
//   node testserver/pool.mjs stop --socket <path>      (its cleanup)
//
// Listens on the Unix socket <path> and prints "ready". Each connection asks for one fixture:
// its first line is the JSON array of a fixture server's arguments (those of server.mjs), and
// the answer is "listening 127.0.0.1:PORT" once the fixture is bound (its sign-in listener as
// well, with --signin-port), or "failed <why>". Then, as on a server's standard input, "close"
// ends the listener and answers "closed", "listen" binds the same port again and answers
// "listening 127.0.0.1:PORT"; "stop" ends the fixture (its listeners, their connections and
// the files it was sent) and answers "stopped". A connection that ends, as when the test's
// process goes, ends its fixture. Each fixture has data, sessions, journal and faults of its
// own, as in a process of its own. The pool ends with SIGTERM or SIGINT, or once the process
// that --watch-pid names (the test run) is gone. `start` runs two to four of them in the
// background for the process that called it (ctest) and ends when they are ready; `stop` ends
// them and prints what they reported (below: the files they are named by).
import { spawn } from "node:child_process";
import { existsSync, openSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import net from "node:net";
import { monitorEventLoopDelay } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { listenerCommands, takeLines } from "./lib/listener_lines.mjs";
import { UsageError, parseServerArguments } from "./lib/server_arguments.mjs";

const USAGE = "usage: pool.mjs [serve] --socket <path> [--watch-pid N] | start --socket <path> | stop --socket <path>";
let args;
let mode;
try {
  const parsed = parseArgs({ allowPositionals: true, options: { socket: { type: "string" }, "watch-pid": { type: "string" } } });
  args = parsed.values;
  mode = parsed.positionals[0] ?? "serve";
} catch (e) {
  process.stderr.write(`${e.message}\n${USAGE}\n`);
  process.exit(2);
}
if (!args.socket || !["serve", "start", "stop"].includes(mode)) {
  process.stderr.write(`${USAGE}\n`);
  process.exit(2);
}
// start and stop name the run's pools by a path: the file <path> holds how many there are,
// pool i listens on <path>.<i>.sock, its output goes to <path>.<i>.log, their processes are
// listed in <path>.pids.
const pidFile = `${args.socket}.pids`;
const poolSocket = (i) => `${args.socket}.${i}.sock`;
const poolLog = (i) => `${args.socket}.${i}.log`;

function endPools() {
  let pids = [];
  try {
    pids = readFileSync(pidFile, "utf8").split("\n").filter(Boolean).map(Number);
  } catch {
    // None left from before.
  }
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // Gone already: each watches its run.
    }
  }
  rmSync(pidFile, { force: true });
  rmSync(args.socket, { force: true });
}

// start: the pools, each in a session of its own and watching our parent (the test run); we
// end once all are ready, they go on. Several, so that one pool's collection of its garbage or
// a long answer holds up only the tests of its share, and the pools' work spreads over the
// cores: a test picks its pool by its process id.
if (mode === "start") {
  endPools();
  const count = Math.min(4, Math.max(2, Math.floor(availableParallelism() / 2)));
  const env = { ...process.env };
  // The fixtures connect to nothing beyond the loopback (as server.mjs is started).
  delete env.NODE_EXTRA_CA_CERTS;
  const pools = [];
  for (let i = 0; i < count; i += 1) {
    const pool = spawn(process.execPath, [fileURLToPath(import.meta.url), "serve", "--socket", poolSocket(i), "--watch-pid", String(process.ppid)], {
      detached: true,
      stdio: ["ignore", "pipe", openSync(poolLog(i), "w")],
      env,
    });
    pools.push(
      new Promise((resolve, reject) => {
        let said = "";
        pool.stdout.setEncoding("utf8");
        pool.stdout.on("data", (chunk) => {
          said += chunk;
          if (said.includes("ready\n")) resolve(pool);
        });
        pool.once("exit", (code) => reject(new Error(`fixture pool ${i} ended before it was ready (${code})\n${readFileSync(poolLog(i), "utf8")}`)));
      }),
    );
  }
  let ready;
  try {
    ready = await Promise.all(pools);
  } catch (e) {
    process.stderr.write(`${e.message}\n`);
    process.exit(1);
  }
  writeFileSync(pidFile, ready.map((pool) => `${pool.pid}\n`).join(""));
  // Written last: a test that finds it finds every pool listening.
  writeFileSync(`${args.socket}.new`, `${count}\n`);
  renameSync(`${args.socket}.new`, args.socket);
  for (const pool of ready) {
    pool.stdout.destroy();
    pool.unref();
  }
  process.exit(0);
}

// stop: ends the pools that start made and shows what their fixtures reported.
if (mode === "stop") {
  endPools();
  for (let i = 0; existsSync(poolLog(i)); i += 1) {
    const said = readFileSync(poolLog(i), "utf8");
    if (said) process.stdout.write(said);
  }
  process.exit(0);
}

const watched = args["watch-pid"] === undefined ? undefined : Number(args["watch-pid"]);

const { loadFixtureModule } = await import("./lib/server_bundle.mjs");
const { Fixture, LazyDescriptor, keepCodeCache } = await loadFixtureModule();

// A fault in one fixture's exchange is reported and must not take the others down.
const report = (e) => process.stderr.write(`fixture pool: ${e?.stack ?? e}\n`);
process.on("uncaughtException", report);

// The descriptor sets, each read once and its files built once for all fixtures.
const descriptors = new Map();
function descriptorOf(path) {
  let descriptor = descriptors.get(path);
  if (!descriptor) descriptors.set(path, (descriptor = new LazyDescriptor(path)));
  return descriptor;
}

function readArguments(line) {
  let argv;
  try {
    argv = JSON.parse(line);
  } catch {
    throw new UsageError("the first line is not JSON");
  }
  if (!Array.isArray(argv) || !argv.every((a) => typeof a === "string")) throw new UsageError("the first line must be an array of arguments");
  const parsed = parseServerArguments(argv);
  if (parsed.help) throw new UsageError("--help starts no fixture");
  return parsed;
}

const live = new Set(); // the fixtures' ends, for the pool's own
let served = 0;
// How long the fixtures waited for the one thread, told at the end (a pool that cannot keep up
// with the run's tests shows here first).
const delays = monitorEventLoopDelay({ resolution: 10 });
delays.enable();

function serve(connection) {
  connection.setEncoding("utf8");
  connection.on("error", () => {});
  let fixture;
  let commands;
  let ended = false;
  const answer = (line) => {
    if (!connection.destroyed) connection.write(`${line}\n`);
  };
  const end = async () => {
    if (ended) return;
    ended = true;
    live.delete(end);
    if (fixture) await fixture.dispose();
  };
  live.add(end);
  served += 1;

  const start = async (line) => {
    let parsed;
    try {
      parsed = readArguments(line);
      fixture = new Fixture({ ...parsed.fixture, descriptor: descriptorOf(parsed.fixture.descriptor) });
      const bound = await fixture.listen(parsed.port);
      commands = listenerCommands(fixture, bound, answer);
      if (parsed.signInPort !== undefined) await fixture.externalSignIn.listen(parsed.signInPort);
    } catch (e) {
      answer(`failed ${String(e?.message ?? e).replace(/\s+/g, " ")}`);
      await end();
      connection.end();
      return;
    }
    answer(`listening 127.0.0.1:${fixture.port}`);
  };
  const command = async (line) => {
    if (ended) return;
    if (!fixture) return start(line);
    if (await commands(line)) return;
    if (line === "stop") {
      await end();
      answer("stopped");
      connection.end();
    }
  };

  const after = takeLines(connection, command, report);
  const gone = () => after(end);
  connection.on("end", gone);
  connection.on("close", gone);
}

// A socket left by a pool that died goes; a live one's clients keep their connections.
rmSync(args.socket, { force: true });
const listener = net.createServer(serve);
await new Promise((resolve, reject) => {
  listener.once("error", reject);
  listener.listen(args.socket, resolve);
});
process.stdout.write("ready\n");
// Whoever waited for that line may have gone with it (start does).
process.stdout.on("error", () => {});
setImmediate(keepCodeCache);

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  listener.close();
  rmSync(args.socket, { force: true });
  await Promise.allSettled([...live].map((end) => end()));
  const cpu = process.cpuUsage();
  const ms = (ns) => (ns / 1e6).toFixed(1);
  process.stderr.write(
    `fixture pool: ${served} fixtures, ${((cpu.user + cpu.system) / 1e6).toFixed(1)} CPU-seconds, ` +
      `the event loop late by ${ms(delays.percentile(50))} ms at the median, ${ms(delays.percentile(99))} ms at the 99th percentile, ${ms(delays.max)} ms at most\n`,
  );
  keepCodeCache();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);

if (watched !== undefined) {
  setInterval(() => {
    try {
      process.kill(watched, 0);
    } catch {
      stop();
    }
  }, 1000).unref();
}
