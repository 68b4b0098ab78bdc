// The save calls: a change set applied to the demo record, an object changed by someone else,
// create calls answering new ids, saved settings read back, and the view fields of the lists.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const ChangeSetResult = message("ChangeSetResult");

const fixture = resetServerEachTest();

async function call(path, type, body) {
  const schemaOf = message(type);
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

test("an object someone else changed is not accepted and keeps its record", async () => {
  const bytes = await call("AssetService/UpdateAsset", "AssetRecordChangeSet", {
    AssetObjectKey: { objectType: 1, keyValue: { case: "int32Value", value: 5 } },
    Changes: ["AssetDescription"],
    Updated: { AssetDescription: "Outlet Valve B" },
  });
  const answer = fromBinary(ChangeSetResult, bytes);
  assert.equal(answer.Accepted, false);
  assert.equal(answer.Editor, "JSMITH");
});

test("a request's change set is accepted and a created request gets the next id", async () => {
  const updated = fromBinary(
    ChangeSetResult,
    await call("RequestService/UpdateRequest", "RequestRecordChangeSet", { RequestID: 1, Changes: ["RequestDetail"], Updated: { RequestDetail: "x" } }),
  );
  assert.equal(updated.Accepted, true);
  const first = fromBinary(Int32ValueSchema, await call("RequestService/CreateRequest", "CreateRequestCommand", { ChangeSet: {} }));
  const second = fromBinary(Int32ValueSchema, await call("RequestService/CreateRequest", "CreateRequestCommand", { ChangeSet: {} }));
  assert.deepEqual([first.value, second.value], [100, 101]);
});

test("a created request is read back under its new id, with its record and its header", async () => {
  const id = fromBinary(
    Int32ValueSchema,
    await call("RequestService/CreateRequest", "CreateRequestCommand", {
      ChangeSet: { Changes: ["RequestDetail", "FirstName"], Updated: { RequestDetail: "Leaking tap", FirstName: "Dana" } },
    }),
  ).value;
  const read = await grpcWebCall(fixture.server.base, "/miravolt_api.RequestService/GetRequest", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: id })), fixture.auth);
  assert.equal(read.trailers["grpc-status"], "0", read.trailers["grpc-message"]);
  const request = fromBinary(message("RequestEntity"), read.messages[0]);
  assert.deepEqual([request.ArqID, request.Record.RequestDetail, request.Record.FirstName], [id, "Leaking tap", "Dana"]);
  const headers = fromBinary(
    message("FindObjectHeadersResult"),
    await call("ViewService/GetObjectHeaders", "GetObjectHeadersQuery", { ObjectKeys: [{ objectType: 3, keyValue: { case: "int32Value", value: id } }] }),
  );
  assert.deepEqual(headers.Headers.map((h) => h.ObjectName), ["Leaking tap"]);
});

test("a created asset is read back under its new id", async () => {
  const id = fromBinary(
    Int32ValueSchema,
    await call("AssetService/CreateAsset", "CreateAssetCommand", {
      AssetDescription: "Inlet Pump 3",
      ParentAssetObjectKey: { objectType: 1, keyValue: { case: "int32Value", value: 2 } },
      ChangeSet: { Changes: ["AssetDescription"], Updated: { AssetDescription: "Inlet Pump 3" } },
    }),
  ).value;
  const read = await grpcWebCall(fixture.server.base, "/miravolt_api.AssetService/GetAsset", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: id })), fixture.auth);
  assert.equal(read.trailers["grpc-status"], "0");
  const asset = fromBinary(message("AssetEntity"), read.messages[0]);
  assert.equal(asset.Record.AssetDescription, "Inlet Pump 3");
  assert.equal(asset.ParentID, 2);
});

test("a new logbook becomes its asset's, and assigning and clearing set the asset's LogBookID", async () => {
  const assetKey = (id) => ({ objectType: 1, keyValue: { case: "int32Value", value: id } });
  const readLogBookId = async (id) => {
    const read = await grpcWebCall(fixture.server.base, "/miravolt_api.AssetService/GetAsset", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: id })), fixture.auth);
    assert.equal(read.trailers["grpc-status"], "0");
    return fromBinary(message("AssetEntity"), read.messages[0]).Record.LogBookID;
  };
  assert.equal(await readLogBookId(4), -1);
  assert.equal(await readLogBookId(3), 1);
  const created = fromBinary(
    message("UpdateLogBookRecordResult"),
    await call("LogBookService/UpdateLogBookRecord", "LogBookRecordChangeSet", {
      LogBookObjectKey: { objectType: 10 },
      Changes: ["LogDescription"],
      Updated: { AssetObjectKey: assetKey(4), LogDescription: "Inlet Pump 2 - LogBook" },
      Original: { AssetObjectKey: assetKey(4) },
    }),
  );
  const newId = created.ChangeSetResult.ObjectKey.keyValue.value;
  assert.ok(newId >= 100);
  assert.equal(await readLogBookId(4), newId);
  const loaded = await grpcWebCall(fixture.server.base, "/miravolt_api.LogBookService/LoadLogBook", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: newId })), fixture.auth);
  assert.equal(loaded.trailers["grpc-status"], "0", loaded.trailers["grpc-message"]);
  assert.equal(fromBinary(message("LogBookRecord"), loaded.messages[0]).LogDescription, "Inlet Pump 2 - LogBook");

  await call("LogBookService/AssignLogBook", "AssignLogBookCommand", {
    AssetObjectKey: assetKey(3),
    LogBookObjectKey: { objectType: 10, keyValue: { case: "int32Value", value: 2 } },
  });
  assert.equal(await readLogBookId(3), 2);
  await call("LogBookService/ClearLogBook", "ClearLogBookCommand", { AssetObjectKey: assetKey(3) });
  assert.equal(await readLogBookId(3), -1);

  const refused = await grpcWebCall(
    fixture.server.base,
    "/miravolt_api.LogBookService/AssignLogBook",
    toBinary(message("AssignLogBookCommand"), create(message("AssignLogBookCommand"), {
      AssetObjectKey: assetKey(3),
      LogBookObjectKey: { objectType: 10, keyValue: { case: "int32Value", value: 77 } },
    })),
    fixture.auth,
  );
  assert.notEqual(refused.trailers["grpc-status"], "0");
});

test("saved settings are read back by the next load", async () => {
  const updated = fromBinary(
    ChangeSetResult,
    await call("SystemService/UpdateSettings", "SettingsChangeSet", {
      SettingObjectKey: { objectType: 41, keyValue: { case: "timestampValue", value: { seconds: 1n } } },
      Changes: ["SysText1"],
      Original: { SysText1: "" },
      Updated: { SysText1: "Warranty ref" },
    }),
  );
  assert.equal(updated.Accepted, true);
  const read = await grpcWebCall(fixture.server.base, "/miravolt_api.SystemService/GetSettings", new Uint8Array(), fixture.auth);
  assert.equal(read.trailers["grpc-status"], "0", read.trailers["grpc-message"]);
  assert.equal(fromBinary(message("SettingsRecord"), read.messages[0]).SysText1, "Warranty ref");
});

test("every list context has view fields unless the setting names it", async () => {
  const ViewContext = message("ViewContext");
  const fields = async () => fromBinary(ViewContext, await call("KnowledgeBaseService/ListViewFields", "ListViewFieldsQuery", { Context: "Requests" })).ViewFields;
  assert.ok((await fields()).length > 0);
  await fixture.server.control("PATCH", "settings", { contextsWithoutViewFields: ["Requests"] });
  assert.deepEqual(await fields(), []);
});
