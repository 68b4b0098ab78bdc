// Over TLS the one port still serves REST and gRPC-Web over HTTP/1.1 and gRPC
// over HTTP/2, chosen by ALPN; server streams can be held between messages.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import http2 from "node:http2";
import https from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { frame, parseFrames, schema, startServer } from "./helpers.mjs";

const registry = schema();
const AssetEntity = registry.getMessage("miravolt_api.AssetEntity");
const getAsset = "/miravolt_api.AssetService/GetAsset";
const assetId = (value) => toBinary(Int32ValueSchema, create(Int32ValueSchema, { value }));

// A CA and a certificate for 127.0.0.1 and localhost signed by it.
function makeCertificates() {
  const dir = mkdtempSync(join(tmpdir(), "miravolt-tls-"));
  const openssl = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: ["ignore", "ignore", "pipe"] });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl("req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Fixture test CA");
  openssl("req", ...ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost");
  writeFileSync(join(dir, "server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
  openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "server.ext");
  return { dir, ca: readFileSync(join(dir, "ca.pem")), cert: join(dir, "server.pem"), key: join(dir, "server.key") };
}

function httpsRequest(url, { ca, method = "GET", headers = {}, body }) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, ca, ALPNProtocols: ["http/1.1"] }, (res) => {
      const alpn = res.socket.alpnProtocol;
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), alpn }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

let certificates;
let server;
let auth;
before(async () => {
  certificates = makeCertificates();
  server = await startServer(["--tls-cert", certificates.cert, "--tls-key", certificates.key]);
  const token = await httpsRequest(`https://127.0.0.1:${server.port}/__control/token`, {
    ca: certificates.ca,
    method: "POST",
    headers: { "content-type": "application/json" },
    body: "{}",
  });
  auth = { authorization: `Bearer ${JSON.parse(token.body).access_token}` };
});
after(() => server.stop());

describe("TLS mode", () => {
  test("the control endpoints answer over HTTP/1.1 and name the https address", async () => {
    const info = await httpsRequest(`https://localhost:${server.port}/__control/info`, { ca: certificates.ca });
    assert.equal(info.status, 200);
    assert.equal(info.alpn, "http/1.1");
    assert.equal(JSON.parse(info.body).address, `https://127.0.0.1:${server.port}`);
  });

  test("gRPC-Web over HTTP/1.1 and gRPC over h2 answer on the one port", async () => {
    const web = await httpsRequest(`https://127.0.0.1:${server.port}${getAsset}`, {
      ca: certificates.ca,
      method: "POST",
      headers: { "content-type": "application/grpc-web+proto", "x-grpc-web": "1", ...auth },
      body: frame(assetId(3)),
    });
    assert.equal(web.alpn, "http/1.1");
    assert.match(web.headers["content-type"], /^application\/grpc-web\+proto/);
    const { frames } = parseFrames(web.body);
    assert.equal(fromBinary(AssetEntity, frames[0].payload).AssetID, 3);
    assert.equal(frames.at(-1).type, 0x80);

    const session = http2.connect(`https://127.0.0.1:${server.port}`, { ca: certificates.ca });
    try {
      const answer = await new Promise((resolve, reject) => {
        const req = session.request({ ":method": "POST", ":path": getAsset, "content-type": "application/grpc+proto", te: "trailers", ...auth });
        const chunks = [];
        let trailers = {};
        req.on("trailers", (t) => (trailers = t));
        req.on("data", (c) => chunks.push(c));
        req.on("end", () => resolve({ body: Buffer.concat(chunks), trailers }));
        req.on("error", reject);
        req.end(frame(assetId(3)));
      });
      assert.equal(session.alpnProtocol, "h2");
      assert.equal(answer.trailers["grpc-status"], "0");
      assert.equal(fromBinary(AssetEntity, parseFrames(answer.body).frames[0].payload).AssetID, 3);
    } finally {
      session.close();
    }
  });

  test("a client that does not trust the certificate is refused", async () => {
    await assert.rejects(httpsRequest(`https://127.0.0.1:${server.port}/__control/info`, { ca: [] }), /certificate/i);
  });
});

const exportMethod = registry.getService("miravolt_api.ExportToExcel") ? "/miravolt_api.ExportToExcel/ExportSQLResult" : null;
const RunSQLRequest = registry.getMessage("miravolt_api.RunSQLRequest");
const FindResult = registry.getMessage("miravolt_api.FindResult");

describe("server streams", { skip: !exportMethod && "the stand-in schema has no streams" }, () => {
  test("with holdStreams on, the first page arrives and the rest wait for the release", async () => {
    const control = (method, path, body) =>
      httpsRequest(`https://127.0.0.1:${server.port}/__control/${path}`, {
        ca: certificates.ca,
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      }).then((r) => JSON.parse(r.body));
    await control("PATCH", "settings", { holdStreams: true });
    const session = http2.connect(`https://127.0.0.1:${server.port}`, { ca: certificates.ca });
    try {
      const req = session.request({ ":method": "POST", ":path": exportMethod, "content-type": "application/grpc+proto", te: "trailers", ...auth });
      req.end(frame(toBinary(RunSQLRequest, create(RunSQLRequest, { Limit: 2 }))));
      let received = Buffer.alloc(0);
      const pages = () => parseFrames(received).frames.map((f) => fromBinary(FindResult, f.payload));
      let ended = false;
      req.on("end", () => (ended = true));
      const firstPage = new Promise((resolve) =>
        req.on("data", (c) => {
          received = Buffer.concat([received, c]);
          if (pages().length > 0) resolve();
        }),
      );
      await firstPage;
      assert.equal(ended, false);
      assert.equal(pages().length, 1);
      assert.equal(pages()[0].RecordSet.rows.length, 2);
      assert.equal(pages()[0].RecordSet.cursor.more, true);

      const finished = new Promise((resolve) => req.on("end", resolve));
      // Each later page is held in turn; keep releasing until the stream ends.
      let done = false;
      finished.then(() => (done = true));
      while (!done) {
        await control("POST", "release");
        await Promise.race([finished, new Promise((resolve) => setImmediate(resolve))]);
      }
      const all = pages();
      assert.ok(all.length > 1);
      assert.equal(all.at(-1).RecordSet.cursor.more, false);
      assert.equal(all.reduce((n, p) => n + p.RecordSet.rows.length, 0), all[0].RecordSet.totalCount);
    } finally {
      session.close();
      await control("POST", "reset");
    }
  });
});
