// Test helpers: a descriptor set to serve, a server process on a free port,
// and hand-framed gRPC-Web (HTTP/1.1) and gRPC (HTTP/2) calls.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import http2 from "node:http2";
import { tmpdir } from "node:os";
import { dirname, join, relative } from "node:path";
import { createInterface } from "node:readline";
import { after, before, beforeEach } from "node:test";
import { fileURLToPath } from "node:url";
import { loadDescriptor } from "../lib/api.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const serverScript = join(here, "..", "server.mjs");
const repoProtoRoot = join(here, "..", "..", "proto");
const standinRoot = join(here, "fixtures");

function protoFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith(".proto")) out.push(relative(root, path));
    }
  };
  walk(root);
  return out.sort();
}

function compile(root, out) {
  const files = protoFiles(root);
  if (files.length === 0) throw new Error(`no .proto files under ${root}`);
  execFileSync("protoc", [`-I${root}`, "-I/usr/include", "--include_imports", `--descriptor_set_out=${out}`, ...files], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  return out;
}

let cached;
// MIRAVOLT_DESCRIPTOR names a prebuilt set; otherwise the repository's proto/
// tree is compiled when it compiles and has the methods these tests call,
// else the stand-in under test/fixtures/.
export function descriptorPath() {
  if (cached) return cached;
  if (process.env.MIRAVOLT_DESCRIPTOR) return (cached = process.env.MIRAVOLT_DESCRIPTOR);
  const dir = mkdtempSync(join(tmpdir(), "miravolt-testserver-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  if (existsSync(repoProtoRoot)) {
    try {
      const path = compile(repoProtoRoot, join(dir, "repo.pb"));
      const { registry } = loadDescriptor(path);
      const wanted = ["miravolt_api.AssetService", "miravolt_api.SystemService"];
      if (wanted.every((name) => registry.getService(name))) return (cached = path);
    } catch {
      // Falls through to the stand-in.
    }
  }
  return (cached = compile(standinRoot, join(dir, "standin.pb")));
}

export function schema() {
  return loadDescriptor(descriptorPath()).registry;
}

// The server of a test file: started once, reset to the demo organisation before each test and
// signed in afresh. `fixture.server` and `fixture.auth` (the authorization header) hold them
// while a test runs.
export function resetServerEachTest(extraArgs = []) {
  const fixture = { server: undefined, auth: undefined };
  before(async () => {
    fixture.server = await startServer(extraArgs);
  });
  after(() => fixture.server.stop());
  beforeEach(async () => {
    await fixture.server.control("POST", "reset");
    fixture.auth = { authorization: `Bearer ${await fixture.server.token()}` };
  });
  return fixture;
}

// Starts server.mjs (or `script`, a copy of it) on a free port; the server ends when its
// stdin pipe closes.
export async function startServer(extraArgs = [], script = serverScript) {
  const child = spawn(process.execPath, [script, "--descriptor", descriptorPath(), "--port", "0", ...extraArgs], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`server exited with ${code} before listening`)));
  });
  const match = /^listening 127\.0\.0\.1:(\d+)$/.exec(first);
  if (!match) throw new Error(`unexpected first line: ${first}`);
  const port = Number(match[1]);
  const base = `http://127.0.0.1:${port}`;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  return {
    port,
    base,
    child,
    exited,
    async stop() {
      child.stdin.end();
      await exited;
    },
    async control(method, path, body) {
      const res = await fetch(`${base}/__control/${path}`, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const json = await res.json();
      if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${JSON.stringify(json)}`);
      return json;
    },
    async token(username) {
      return (await this.control("POST", "token", username ? { username } : {})).access_token;
    },
  };
}

// The services tier's access token of the demo user, by the password grant, as the client signs in.
export async function servicesToken(base) {
  const res = await fetch(`${base}/identity/connect/token`, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({
      grant_type: "password",
      username: "demo@harbourside.test",
      password: "demo",
      client_id: "miravolt_app",
      client_secret: "0f8fad5b-d9cb-469f-a165-70867728950e",
      redirect_uri: `${base}/auth`,
      scope: "console",
    }).toString(),
  });
  if (!res.ok) throw new Error(`the password grant answered ${res.status}: ${await res.text()}`);
  return (await res.json()).access_token;
}

export function frame(bytes, type = 0x00) {
  const head = Buffer.alloc(5);
  head[0] = type;
  head.writeUInt32BE(bytes.length, 1);
  return Buffer.concat([head, Buffer.from(bytes)]);
}

export function parseFrames(buffer) {
  const frames = [];
  let at = 0;
  while (at + 5 <= buffer.length) {
    const type = buffer[at];
    const length = buffer.readUInt32BE(at + 1);
    if (at + 5 + length > buffer.length) return { frames, truncated: true };
    frames.push({ type, payload: buffer.subarray(at + 5, at + 5 + length) });
    at += 5 + length;
  }
  return { frames, truncated: at !== buffer.length };
}

function trailerBlock(payload) {
  const out = {};
  for (const line of payload.toString("utf8").split("\r\n")) {
    const colon = line.indexOf(":");
    if (colon > 0) out[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return out;
}

// One gRPC-Web call: a POST with one data frame, as the client's gRPC-Web transport sends it.
export async function grpcWebCall(base, path, requestBytes, headers = {}) {
  const res = await fetch(base + path, {
    method: "POST",
    headers: { "content-type": "application/grpc-web+proto", "x-grpc-web": "1", ...headers },
    body: frame(requestBytes),
  });
  const body = Buffer.from(await res.arrayBuffer());
  const contentType = res.headers.get("content-type");
  const parsed = contentType?.startsWith("application/grpc") ? parseFrames(body) : { frames: [], truncated: false };
  const data = parsed.frames.filter((f) => f.type === 0x00).map((f) => f.payload);
  const trailerFrame = parsed.frames.find((f) => f.type === 0x80);
  // A call that fails before any message may carry its status in the headers.
  const trailers = trailerFrame ? trailerBlock(trailerFrame.payload) : { "grpc-status": res.headers.get("grpc-status") ?? undefined, "grpc-message": res.headers.get("grpc-message") ?? undefined };
  return { httpStatus: res.status, contentType, headers: res.headers, body, messages: data, trailers, truncated: parsed.truncated, trailerFrame: !!trailerFrame };
}

// One gRPC call over HTTP/2 cleartext with a plain node http2 client.
export function grpcCall(port, path, requestBytes, headers = {}) {
  return new Promise((resolve, reject) => {
    const session = http2.connect(`http://127.0.0.1:${port}`);
    session.on("error", reject);
    const req = session.request({
      ":method": "POST",
      ":path": path,
      "content-type": "application/grpc+proto",
      te: "trailers",
      ...headers,
    });
    let responseHeaders = {};
    let trailers = {};
    const chunks = [];
    req.on("response", (h) => (responseHeaders = h));
    req.on("trailers", (t) => (trailers = t));
    req.on("data", (c) => chunks.push(c));
    req.on("error", (e) => {
      session.close();
      reject(e);
    });
    req.on("end", () => {
      session.close();
      const body = Buffer.concat(chunks);
      const parsed = parseFrames(body);
      // Trailers-only responses carry the status in the headers.
      const status = trailers["grpc-status"] ?? responseHeaders["grpc-status"];
      const message = trailers["grpc-message"] ?? responseHeaders["grpc-message"];
      resolve({
        headers: responseHeaders,
        messages: parsed.frames.map((f) => f.payload),
        truncated: parsed.truncated,
        trailers: { "grpc-status": status, "grpc-message": message && decodeURIComponent(message) },
      });
    });
    req.end(frame(requestBytes));
  });
}
