#!/usr/bin/env node
// Loopback fixture server for the client's integration tests.
//
//   node testserver/server.mjs --descriptor <descriptor set> [--port 0]
//        [--config <settings.json>] [--assets N] [--tls-cert <pem> --tls-key <pem>]
//        [--signin-port N] [--geopackage-reader <tools/geopackage_reader binary>]
//
// Prints one line "listening 127.0.0.1:PORT" once bound (with --signin-port, the external
// sign-in listener is bound before it and named by GET /__control/info), then serves until its
// standard input closes (when it is a pipe), its parent process goes away, or
// it gets SIGTERM/SIGINT. On that pipe, the line "close" ends the listener (its port refuses
// connections, the data and sessions stay) and prints "closed"; "listen" binds the same port
// again and prints "listening 127.0.0.1:PORT": a server that goes away and comes back.
import { fstatSync, readFileSync } from "node:fs";
import { listenerCommands, takeLines } from "./lib/listener_lines.mjs";
import { USAGE, UsageError, parseServerArguments } from "./lib/server_arguments.mjs";

// The process that started us, read before anything is awaited: once the "listening" line is
// out, the harness may die at any moment, and a parent read later could already be the one
// we were re-parented to.
const parent = process.ppid;

function usage(message) {
  if (message) process.stderr.write(`${message}\n`);
  process.stderr.write(`${USAGE}\n`);
  process.exit(2);
}

let parsed;
try {
  parsed = parseServerArguments(process.argv.slice(2));
} catch (e) {
  if (!(e instanceof UsageError)) throw e;
  usage(e.message);
}
if (parsed.help) usage();

// Loaded once the flags are known good: a usage error or --help need none of it. The
// modules of lib/ come bundled into one file (lib/server_bundle.mjs).
const { loadFixtureModule } = await import("./lib/server_bundle.mjs");
const { Fixture, keepCodeCache } = await loadFixtureModule();
const fixture = new Fixture(parsed.fixture);
const bound = await fixture.listen(parsed.port);
if (parsed.signInPort !== undefined) await fixture.externalSignIn.listen(parsed.signInPort);
process.stdout.write(`listening 127.0.0.1:${bound}\n`);
// What the start compiled, kept for the next starts where none was kept (after the line: the
// harness goes on), and again at the exit with what the calls compiled.
setImmediate(keepCodeCache);

// A fault in one exchange is reported and must not take the server down mid-test.
process.on("uncaughtException", (e) => process.stderr.write(`fixture server: ${e?.stack ?? e}\n`));

const stop = () => {
  keepCodeCache();
  process.exit(0);
};

process.on("SIGTERM", stop);
process.on("SIGINT", stop);

// A harness that holds our stdin as a pipe ends us by closing it.
try {
  const stdin = fstatSync(0);
  if (stdin.isFIFO() || stdin.isSocket()) {
    process.stdin.on("end", stop);
    process.stdin.on("close", stop);
    process.stdin.on("error", stop);
    const listenerCommand = listenerCommands(fixture, bound, (line) => process.stdout.write(`${line}\n`));
    takeLines(process.stdin, listenerCommand, (e) => process.stderr.write(`fixture server: ${e?.stack ?? e}\n`));
    process.stdin.resume();
  }
} catch {
  // No stdin at all.
}

// A harness that dies without closing anything: we are re-parented.
// Besides the new parent id, look at the old parent itself: gone, or a zombie, means the
// harness has died even where our parent id is slow to change.
const parentGone = () => {
  if (process.ppid !== parent) return true;
  try {
    const stat = readFileSync(`/proc/${parent}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
};
setInterval(() => {
  if (parentGone()) stop();
}, 500).unref();
