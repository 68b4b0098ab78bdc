// One port answers gRPC-Web over HTTP/1.1 and gRPC over HTTP/2, and guards
// every method with the API access token.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { create, fromBinary, toBinary, toJson } from "@bufbuild/protobuf";
import { EmptySchema, Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { requestToJson } from "../lib/api.mjs";
import { descriptorPath, grpcCall, grpcWebCall, schema, serverScript, startServer } from "./helpers.mjs";

const registry = schema();
const AssetEntity = registry.getMessage("miravolt_api.AssetEntity");
const AvailableFeatures = registry.getMessage("miravolt_api.AvailableFeatures");
const getAsset = "/miravolt_api.AssetService/GetAsset";
const assetId = (value) => toBinary(Int32ValueSchema, create(Int32ValueSchema, { value }));

let server;
let auth;
before(async () => {
  server = await startServer();
  auth = { authorization: `Bearer ${await server.token()}` };
});
after(() => server.stop());

describe("one port, two transports", () => {
  test("gRPC-Web and HTTP/2 gRPC answer the same GetAsset with the same message", async () => {
    const web = await grpcWebCall(server.base, getAsset, assetId(3), auth);
    assert.equal(web.httpStatus, 200);
    assert.match(web.contentType, /^application\/grpc-web\+proto/);
    assert.equal(web.trailerFrame, true, "a trailer frame flagged 0x80");
    assert.equal(web.trailers["grpc-status"], "0");
    assert.equal(web.messages.length, 1);

    const h2 = await grpcCall(server.port, getAsset, assetId(3), auth);
    assert.equal(h2.trailers["grpc-status"], "0");
    assert.equal(h2.messages.length, 1);

    const a = fromBinary(AssetEntity, web.messages[0]);
    const b = fromBinary(AssetEntity, h2.messages[0]);
    assert.deepEqual(toJson(AssetEntity, a), toJson(AssetEntity, b));
    assert.equal(a.AssetID, 3);
    assert.equal(a.Record.AssetDescription, "Inlet Pump 1");
    assert.equal(a.ParentID, 2);
  });

  test("GetAvailableFeatures answers the demo organisation's features on both transports", async () => {
    const empty = toBinary(EmptySchema, create(EmptySchema));
    const path = "/miravolt_api.SystemService/GetAvailableFeatures";
    for (const result of [await grpcWebCall(server.base, path, empty, auth), await grpcCall(server.port, path, empty, auth)]) {
      assert.equal(result.trailers["grpc-status"], "0");
      const features = fromBinary(AvailableFeatures, result.messages[0]);
      assert.equal(features.Documents, true);
      assert.equal(features.TrimDocuments, false);
    }
  });

  test("a unary response carries the response-times header", async () => {
    const web = await grpcWebCall(server.base, getAsset, assetId(1), auth);
    assert.match(web.headers.get("response-times"), /^[\d.]+,[\d.]+$/);
  });
});

describe("status answers", () => {
  const cases = [
    ["no authorization metadata", {}, getAsset, assetId(3), "16"],
    ["an unknown bearer token", { authorization: "Bearer not-a-token" }, getAsset, assetId(3), "16"],
    ["a token that is not a bearer token", { authorization: "Basic ZGVtbzpkZW1v" }, getAsset, assetId(3), "16"],
    ["an asset that does not exist", null, getAsset, assetId(999999), "5"],
    [
      "a method of the descriptor without a handler",
      null,
      "/miravolt_api.GeoPackageImportService/GetGeoPackageDescription",
      new Uint8Array(0),
      "12",
      { method: "GeoPackageImportService/GetGeoPackageDescription", kind: "unserved", count: 2 },
    ],
  ];
  for (const [name, headers, path, body, status, fault] of cases) {
    test(`${name} answers grpc-status ${status} on both transports`, async () => {
      const h = headers ?? auth;
      if (fault) {
        const set = await fetch(`${server.base}/__control/faults`, {
          method: "POST",
          headers: { "content-type": "application/json" },
          body: JSON.stringify(fault),
        });
        assert.equal(set.status, 201);
      }
      const web = await grpcWebCall(server.base, path, body, h);
      assert.equal(web.httpStatus, 200);
      assert.equal(web.trailers["grpc-status"], status);
      assert.equal(web.messages.length, 0);
      const h2 = await grpcCall(server.port, path, body, h);
      assert.equal(h2.trailers["grpc-status"], status);
      assert.equal(h2.messages.length, 0);
    });
  }
});

describe("lifetime", () => {
  test("the server exits when its stdin closes", async () => {
    const other = await startServer();
    other.child.stdin.end();
    assert.equal(await other.exited, 0);
  });

  test("\"close\" on stdin refuses connections and \"listen\" serves the same port and data again", async () => {
    const other = await startServer();
    const lines = createInterface({ input: other.child.stdout });
    const next = () => new Promise((resolve) => lines.once("line", resolve));
    await other.control("PATCH", "settings", { holdStreams: true });
    let line = next();
    other.child.stdin.write("close\n");
    assert.equal(await line, "closed");
    await assert.rejects(fetch(`${other.base}/__control/settings`));
    line = next();
    other.child.stdin.write("listen\n");
    assert.equal(await line, `listening 127.0.0.1:${other.port}`);
    assert.equal((await other.control("GET", "settings")).holdStreams, true);
    await other.stop();
  });

  test("the server exits when its parent dies", async () => {
    // A shell starts the server in the background (stdin from /dev/null) and is killed.
    const script = `"${process.execPath}" "${serverScript}" --descriptor "${descriptorPath()}" --port 0 & echo $!; wait`;
    const shell = spawn("sh", ["-c", script], { stdio: ["ignore", "pipe", "inherit"] });
    const [pidLine, listening] = await new Promise((resolve) => {
      const lines = [];
      createInterface({ input: shell.stdout }).on("line", (l) => {
        lines.push(l);
        if (lines.length === 2) resolve(lines);
      });
    });
    assert.match(listening, /^listening 127\.0\.0\.1:\d+$/);
    const pid = Number(pidLine);
    shell.kill("SIGKILL");
    const alive = () => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    try {
      const deadline = Date.now() + 15000;
      while (alive() && Date.now() < deadline) await sleep(50);
      assert.equal(alive(), false, "the orphaned server ended");
    } finally {
      // Never leave an orphan holding our pipe open: it would keep this test file alive.
      if (alive()) process.kill(pid, "SIGKILL");
      shell.stdout.destroy();
    }
  });
});

describe("request JSON", () => {
  test("a request's bytes fields read as protobuf-es writes them, whatever their length", () => {
    const documentImport = registry.getMessage("miravolt_api.AddNewDocumentImportCommand");
    const bytes = (length) => Uint8Array.from({ length }, (_, i) => (i * 37 + 11) & 0xff);
    const cases = [
      { chunk: bytes(0) },
      { filename: "a.zip", chunk: bytes(1) },
      { filename: "a.zip", chunk: bytes(2) },
      { chunk: bytes(3), filename: "b.zip" },
      { filename: "c.zip", chunk: bytes(3 * 1024 + 2) },
      { filename: "d.zip" },
    ];
    for (const fields of cases) {
      const message = create(documentImport, fields);
      const options = { registry };
      assert.equal(JSON.stringify(requestToJson(documentImport, message, options)), JSON.stringify(toJson(documentImport, message, options)));
    }
  });
});
