// The journal, fault injection, settings and the demo organisation's data.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { create, fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { EmptySchema, Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcCall, grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const AssetEntity = registry.getMessage("miravolt_api.AssetEntity");
const ChangeSet = registry.getMessage("miravolt_api.AssetRecordChangeSet");
const ChangeSetResult = registry.getMessage("miravolt_api.ChangeSetResult");
const AvailableFeatures = registry.getMessage("miravolt_api.AvailableFeatures");
const GET_ASSET = "/miravolt_api.AssetService/GetAsset";
const assetId = (value) => toBinary(Int32ValueSchema, create(Int32ValueSchema, { value }));

let server;
let auth;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  auth = { authorization: `Bearer ${await server.token()}`, "x-app-version": "1.4.2" };
});

const journal = async (method) => (await server.control("GET", `journal?method=${encodeURIComponent(method)}`)).calls;

describe("journal", () => {
  test("shows each call once with its transport, metadata and request", async () => {
    await grpcWebCall(server.base, GET_ASSET, assetId(3), auth);
    await grpcCall(server.port, GET_ASSET, assetId(4), auth);
    await grpcWebCall(server.base, "/miravolt_api.SystemService/GetAvailableFeatures", toBinary(EmptySchema, create(EmptySchema)), auth);
    const calls = await journal("AssetService/GetAsset");
    assert.equal(calls.length, 2);
    assert.deepEqual(calls.map((c) => [c.transport, c.request]), [["grpc-web", 3], ["grpc", 4]]);
    for (const call of calls) {
      assert.equal(call.metadata.authorization, auth.authorization);
      assert.equal(call.metadata["x-app-version"], "1.4.2");
    }
    assert.equal((await server.control("GET", "journal")).calls.length, 3);
    await server.control("DELETE", "journal");
    assert.equal((await server.control("GET", "journal")).calls.length, 0);
  });

  test("keeps the grpc-timeout a client sends, on both transports", async () => {
    await grpcWebCall(server.base, GET_ASSET, assetId(3), { ...auth, "grpc-timeout": "5S" });
    await grpcCall(server.port, GET_ASSET, assetId(3), { ...auth, "grpc-timeout": "59999m" });
    await grpcCall(server.port, GET_ASSET, assetId(3), auth);
    const calls = await journal("AssetService/GetAsset");
    assert.deepEqual(calls.map((c) => c.metadata["grpc-timeout"] ?? null), ["5S", "59999m", null]);
  });

  test("records REST calls with their form body", async () => {
    await fetch(`${server.base}/auth`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded", "X-DeviceID": "dev-9" },
      body: "code=abc&redirect_uri=x",
    });
    const [call] = await journal("POST /auth");
    assert.deepEqual(call.request, { code: "abc", redirect_uri: "x" });
    assert.equal(call.metadata["x-deviceid"], "dev-9");
  });
});

describe("a journal read that waits for a change", () => {
  const path = (known, wait) => `journal?method=${encodeURIComponent("AssetService/GetAsset")}&known=${known}&wait=${wait}`;

  test("answers once a call of its method comes, and at once when the calls already differ", async () => {
    const { mark } = await server.control("GET", `journal?method=${encodeURIComponent("AssetService/GetAsset")}`);
    const started = Date.now();
    const waiting = server.control("GET", path(mark, 1000));
    // A call of another method does not end the wait; one of its method does.
    await grpcWebCall(server.base, "/miravolt_api.SystemService/GetAvailableFeatures", toBinary(EmptySchema, create(EmptySchema)), auth);
    await grpcWebCall(server.base, GET_ASSET, assetId(3), auth);
    const answer = await waiting;
    assert.deepEqual(answer.calls.map((c) => c.request), [3]);
    assert.ok(Date.now() - started < 900, `answered after ${Date.now() - started} ms`);
    assert.notEqual(answer.mark, mark);
    const again = Date.now();
    assert.deepEqual((await server.control("GET", path(mark, 1000))).calls.map((c) => c.request), [3]);
    assert.ok(Date.now() - again < 500);
  });

  test("answers the same calls when none comes within the wait, and after a reset at once", async () => {
    await grpcWebCall(server.base, GET_ASSET, assetId(4), auth);
    const { mark } = await server.control("GET", path("none", 1));
    const started = Date.now();
    const answer = await server.control("GET", path(mark, 150));
    assert.ok(Date.now() - started >= 140, `answered after ${Date.now() - started} ms`);
    assert.deepEqual(answer.calls.map((c) => c.request), [4]);
    assert.equal(answer.mark, mark);
    const waiting = server.control("GET", path(mark, 1000));
    await server.control("DELETE", "journal");
    assert.deepEqual((await waiting).calls, []);
  });
});

describe("an injected fault happens for the next call only", () => {
  // [kind and options, what the faulted gRPC-Web call shows]
  const cases = [
    [{ kind: "status", code: "unavailable", message: "down for maintenance" }, (r) => {
      assert.equal(r.trailers["grpc-status"], "14");
      assert.equal(decodeURIComponent(r.trailers["grpc-message"]), "down for maintenance");
    }],
    [{ kind: "http502" }, (r) => assert.equal(r.httpStatus, 502)],
    [{ kind: "html" }, (r) => {
      assert.equal(r.httpStatus, 200);
      assert.match(r.contentType, /^text\/html/);
    }],
    [{ kind: "truncate" }, (r) => {
      assert.equal(r.truncated, true);
      assert.equal(r.trailerFrame, false);
    }],
    [{ kind: "drop" }, (r) => assert.ok(r instanceof Error, "the connection is closed without an answer")],
    [{ kind: "delay", delayMs: 10_000 }, (r, elapsed) => {
      assert.equal(r.trailers["grpc-status"], "4");
      assert.ok(elapsed < 5_000, `ended at the deadline, not after the delay (${elapsed} ms)`);
    }],
  ];
  for (const [fault, check] of cases) {
    test(fault.kind, async () => {
      await server.control("POST", "faults", { method: "AssetService/GetAsset", ...fault });
      const headers = { ...auth, "grpc-timeout": "300m" };
      const started = Date.now();
      const faulted = await grpcWebCall(server.base, GET_ASSET, assetId(3), headers).catch((e) => e);
      check(faulted, Date.now() - started);
      const next = await grpcWebCall(server.base, GET_ASSET, assetId(3), headers);
      assert.equal(next.trailers["grpc-status"], "0");
      assert.equal(fromBinary(AssetEntity, next.messages[0]).AssetID, 3);
      const calls = await journal("AssetService/GetAsset");
      assert.deepEqual(calls.map((c) => c.fault ?? null), [fault.kind, null]);
      assert.equal(calls[0].request, 3);
    });
  }

  test("over HTTP/2 too", async () => {
    await server.control("POST", "faults", [
      { method: "AssetService/GetAsset", kind: "status", code: 8 },
      { method: "AssetService/GetAsset", kind: "truncate" },
    ]);
    assert.equal((await grpcCall(server.port, GET_ASSET, assetId(3), auth)).trailers["grpc-status"], "8");
    const truncated = await grpcCall(server.port, GET_ASSET, assetId(3), auth);
    assert.equal(truncated.truncated, true);
    assert.equal((await grpcCall(server.port, GET_ASSET, assetId(3), auth)).trailers["grpc-status"], "0");
  });

  test("a count covers that many calls, and other methods are untouched", async () => {
    await server.control("POST", "faults", { method: "AssetService/GetAsset", kind: "status", code: "internal", count: 2 });
    const features = await grpcWebCall(server.base, "/miravolt_api.SystemService/GetAvailableFeatures", toBinary(EmptySchema, create(EmptySchema)), auth);
    assert.equal(features.trailers["grpc-status"], "0");
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await grpcWebCall(server.base, GET_ASSET, assetId(3), auth)).trailers["grpc-status"]);
    assert.deepEqual(statuses, ["13", "13", "0"]);
  });

  test("reauth fails until the client signs in anew", async () => {
    await server.control("POST", "faults", { method: "AssetService/GetAsset", kind: "reauth" });
    assert.equal((await grpcWebCall(server.base, GET_ASSET, assetId(3), auth)).trailers["grpc-status"], "16");
    assert.equal((await grpcWebCall(server.base, GET_ASSET, assetId(3), auth)).trailers["grpc-status"], "16");
    const fresh = { authorization: `Bearer ${await server.token()}` };
    assert.equal((await grpcWebCall(server.base, GET_ASSET, assetId(3), fresh)).trailers["grpc-status"], "0");
  });

  test("REST paths take faults as well", async () => {
    await server.control("POST", "faults", { method: "/identity/connect/token", kind: "http502" });
    const post = () => fetch(`${server.base}/identity/connect/token`, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body: "grant_type=password" });
    assert.equal((await post()).status, 502);
    assert.equal((await post()).status, 400);
  });

  test("streamError fails a server stream after its first messages, on both transports", async () => {
    const FindResult = registry.getMessage("miravolt_api.FindResult");
    const RunSQLRequest = registry.getMessage("miravolt_api.RunSQLRequest");
    const path = "/miravolt_api.ExportToExcel/ExportSQLResult";
    const pages = toBinary(RunSQLRequest, create(RunSQLRequest, { Limit: 3 }));
    const fault = { method: "ExportToExcel/ExportSQLResult", kind: "streamError", after: 2, code: "data_loss", message: "stream broke" };
    await server.control("POST", "faults", [fault, fault]);
    for (const call of [() => grpcWebCall(server.base, path, pages, auth), () => grpcCall(server.port, path, pages, auth)]) {
      const failed = await call();
      assert.equal(failed.messages.length, 2);
      assert.equal(failed.trailers["grpc-status"], "15");
      assert.equal(decodeURIComponent(failed.trailers["grpc-message"]), "stream broke");
      const second = toJson(FindResult, fromBinary(FindResult, failed.messages[1]), { registry });
      assert.deepEqual(second.RecordSet.rows.map((r) => r.columns[0].int32Value), [4, 5, 6]);
    }
    const whole = await grpcWebCall(server.base, path, pages, auth);
    assert.equal(whole.trailers["grpc-status"], "0");
    assert.equal(whole.messages.length, 3);

    // A unary call fails at once.
    await server.control("POST", "faults", { method: "AssetService/GetAsset", kind: "streamError" });
    assert.equal((await grpcWebCall(server.base, GET_ASSET, assetId(3), auth)).trailers["grpc-status"], "13");
  });

  test("volume answers a server stream with numbered messages of the size asked, on both transports", async () => {
    const path = "/miravolt_api.OfflineDataService/GetDownloadedData";
    const fault = { method: "OfflineDataService/GetDownloadedData", kind: "volume", messages: 3, bytes: 70000 };
    await server.control("POST", "faults", [fault, fault]);
    for (const call of [() => grpcWebCall(server.base, path, new Uint8Array(), auth), () => grpcCall(server.port, path, new Uint8Array(), auth)]) {
      const answer = await call();
      assert.equal(answer.trailers["grpc-status"], "0");
      assert.deepEqual(answer.messages.map((m) => m.length), [70000, 70000, 70000]);
      // Field 536870000 (tag bytes 82 c7 ff ff 0f), a length, then the index.
      assert.deepEqual(answer.messages.map((m) => Buffer.from(m).readUInt32BE(8)), [0, 1, 2]);
    }
  });

  test("a bad fault is refused", async () => {
    for (const bad of [{ method: "AssetService/GetAsset", kind: "explode" }, { kind: "status" }, { method: "AssetService/GetAsset", kind: "status", code: "no_such_code" }, { method: "AssetService/GetAsset", kind: "streamError", after: -1 }, { method: "AssetService/GetAsset", kind: "volume", bytes: 2 }]) {
      await assert.rejects(server.control("POST", "faults", bad), /400/);
    }
  });
});

describe("demo organisation", () => {
  const update = (json) => toBinary(ChangeSet, fromJson(ChangeSet, json, { registry }));
  const readAsset = async (id) => fromBinary(AssetEntity, (await grpcWebCall(server.base, GET_ASSET, assetId(id), auth)).messages[0]);

  test("a saved change set is read back by the next get, and reset restores the data", async () => {
    const result = await grpcWebCall(server.base, "/miravolt_api.AssetService/UpdateAsset", update({
      AssetObjectKey: { objectType: "ObjectType_Asset", int32Value: 4 },
      Changes: ["AssetDescription", "Location", "Condition"],
      Original: { AssetDescription: "Inlet Pump 2", Condition: 4 },
      Updated: { AssetDescription: "Inlet Pump 2 (rebuilt)", Location: "Bay 2" },
    }), auth);
    assert.equal(result.trailers["grpc-status"], "0");
    const answer = fromBinary(ChangeSetResult, result.messages[0]);
    assert.equal(answer.Accepted, true);
    assert.equal(answer.ObjectKey.keyValue.value, 4);

    const asset = await readAsset(4);
    assert.equal(asset.Record.AssetDescription, "Inlet Pump 2 (rebuilt)");
    assert.equal(asset.Record.Location, "Bay 2");
    assert.equal(asset.Record.Condition, undefined, "a changed field absent from Updated is cleared");
    assert.equal(asset.Record.BusinessID, "WTP-01-PS-N-P2", "unchanged fields stay");

    await server.control("POST", "reset");
    auth = { authorization: `Bearer ${await server.token()}` };
    assert.equal((await readAsset(4)).Record.AssetDescription, "Inlet Pump 2");
  });

  test("the demo data reads into the loaded schema without dropping a field", async () => {
    // Guards the data's field names against the schema: the server itself reads leniently.
    const { DemoOrganisation } = await import("../lib/demo.mjs");
    const demo = new DemoOrganisation();
    for (const asset of demo.data.assets) assert.doesNotThrow(() => fromJson(AssetEntity, asset, { registry }), `asset ${asset.AssetID}`);
    assert.doesNotThrow(() => fromJson(AvailableFeatures, demo.settings.availableFeatures));
  });

  test("GetSystemSettings answers the named settings, or those under a prefix", async () => {
    const Query = registry.getMessage("miravolt_api.GetSystemSettingsQuery");
    const Result = registry.getMessage("miravolt_api.GetSystemSettingsResult");
    const path = "/miravolt_api.SystemService/GetSystemSettings";
    const ask = async (query) => {
      const answer = await grpcWebCall(server.base, path, toBinary(Query, create(Query, query)), auth);
      assert.equal(answer.trailers["grpc-status"], "0");
      return fromBinary(Result, answer.messages[0]).Settings.map((s) => [s.Key, s.Value]);
    };
    assert.deepEqual(await ask({ Keys: ["Support.Email", "No.Such.Key"] }), [["Support.Email", "support@harbourside.test"]]);
    assert.deepEqual((await ask({ Prefix: "Organisation." })).map(([key]) => key), ["Organisation.Name", "Organisation.TimeZone"]);
    assert.equal((await ask({})).length, 15);
    assert.deepEqual(await ask({ Keys: ["DisableAssignDialog", "AutoSend"] }), [["DisableAssignDialog", "false"], ["AutoSend", "false"]]);

    // UpdateSystemSettings replaces an entry by its key and adds a new one.
    const Command = registry.getMessage("miravolt_api.UpdateSystemSettingsCommand");
    const update = (settings) =>
      grpcWebCall(server.base, "/miravolt_api.SystemService/UpdateSystemSettings", toBinary(Command, create(Command, { Settings: settings })), auth);
    assert.equal((await update([{ Key: "QueryRows", Value: "250" }, { Key: "New.Key", Value: "n" }])).trailers["grpc-status"], "0");
    assert.deepEqual(await ask({ Keys: ["QueryRows", "New.Key"] }), [["QueryRows", "250"], ["New.Key", "n"]]);
    await server.control("POST", "reset");
    auth = { authorization: `Bearer ${await server.token()}` };
  });

  test("a change set for an unknown asset answers NOT_FOUND", async () => {
    const result = await grpcWebCall(server.base, "/miravolt_api.AssetService/UpdateAsset", update({ AssetID: 4242, Changes: ["AssetDescription"], Updated: { AssetDescription: "x" } }), auth);
    assert.equal(result.trailers["grpc-status"], "5");
  });

  test("settings changed through the controls reach the calls", async () => {
    await server.control("PATCH", "settings", { availableFeatures: { TrimDocuments: true } });
    const features = await grpcWebCall(server.base, "/miravolt_api.SystemService/GetAvailableFeatures", toBinary(EmptySchema, create(EmptySchema)), auth);
    const message = fromBinary(AvailableFeatures, features.messages[0]);
    assert.equal(message.TrimDocuments, true);
    assert.equal(message.Documents, false, "the features are replaced whole");

    await server.control("PATCH", "settings", { requireAuth: false });
    assert.equal((await grpcWebCall(server.base, GET_ASSET, assetId(1), {})).trailers["grpc-status"], "0");
  });
});

test("--config and --assets shape the organisation at start-up", async () => {
  const dir = mkdtempSync(join(tmpdir(), "miravolt-config-"));
  const config = join(dir, "config.json");
  writeFileSync(config, JSON.stringify({
    apiVersion: "4.3.0",
    permissions: { code_permission: "Read Only" },
    users: [{ ID: "u-1", Username: "extra@harbourside.test", password: "pw", FirstName: "E", LastName: "X", DisplayName: "E X", Role: 1, databaseUser: "EX", claims: {} }],
  }));
  const other = await startServer(["--config", config, "--assets", "2500"]);
  try {
    const settings = await other.control("GET", "settings");
    assert.equal(settings.apiVersion, "4.3.0");
    assert.equal(settings.permissions.code_permission, "Read Only");
    assert.equal(settings.permissions.knowledge_base_permission, "PermissionType_Edit", "unnamed permissions keep their defaults");
    const token = await other.token("extra@harbourside.test");
    const h = { authorization: `Bearer ${token}` };
    const last = await grpcWebCall(other.base, GET_ASSET, assetId(1000 + 2499), h);
    assert.equal(last.trailers["grpc-status"], "0");
    const asset = fromBinary(AssetEntity, last.messages[0]);
    assert.ok(asset.ParentID >= 1000, "generated assets hang under generated sites");
    assert.equal((await grpcWebCall(other.base, GET_ASSET, assetId(1000 + 2500), h)).trailers["grpc-status"], "5");
  } finally {
    await other.stop();
  }
});
