// The relations, favourites and copy-down handlers: RelateObjects over the demo relations as
// the related lists read them, each user's favourites as the favourites load reads them back,
// and the copy-down fields of the demo objects.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

const auth = async (username) => ({ authorization: `Bearer ${await server.token(username)}` });

// One call: the reply in JSON form, or the gRPC status and message of a failure.
async function call(method, requestType, replyType, request, headers) {
  const Request = registry.getMessage(`miravolt_api.${requestType}`);
  const Reply = registry.getMessage(replyType.includes(".") ? replyType : `miravolt_api.${replyType}`);
  const reply = await grpcWebCall(server.base, `/miravolt_api.${method}`, toBinary(Request, fromJson(Request, request)), headers);
  if (reply.trailers["grpc-status"] !== "0") return { status: reply.trailers["grpc-status"], message: reply.trailers["grpc-message"] };
  return toJson(Reply, fromBinary(Reply, reply.messages[0] ?? new Uint8Array()));
}

const key = (objectType, int32Value) => ({ objectType, int32Value });

async function relatedIds(headers, context, parameter) {
  const query = parameter ? { Context: context, ParameterObjectKey: parameter } : { Context: context };
  const found = await call("ViewService/Find", "FindQuery", "FindResult", query, headers);
  return (found.RecordSet?.rows ?? []).map((r) => r.columns.find((c) => c.objectKeyValue)?.objectKeyValue.int32Value);
}

test("related lists follow the relations made and broken", async () => {
  const headers = await auth();
  assert.deepEqual(await relatedIds(headers, "DefectsRelatedToAction", key("ObjectType_Action", 4)), [2], "the demo relation");
  assert.deepEqual(await relatedIds(headers, "ActionsRelatedToDefect", key("ObjectType_Defect", 2)), [4]);
  const relate = (body) => call("RelationsService/RelateObjects", "RelateCommand", "RelateResult", body, headers);
  assert.deepEqual(await relate({ Added: [{ a: key("ObjectType_Action", 1), b: key("ObjectType_Request", 1) }] }), {});
  assert.deepEqual(await relatedIds(headers, "RequestsRelatedToAction", key("ObjectType_Action", 1)), [1]);
  assert.deepEqual(await relatedIds(headers, "ActionsRelatedToRequest", key("ObjectType_Request", 1)), [1]);
  await relate({ Removed: [{ a: key("ObjectType_Action", 4), b: key("ObjectType_Defect", 2) }] });
  assert.deepEqual(await relatedIds(headers, "ActionsRelatedToDefect", key("ObjectType_Defect", 2)), []);
  // A relation that names only the record is refused.
  const refused = await relate({ Removed: [{ a: key("ObjectType_Action", 1) }] });
  assert.equal(refused.status, "3");
  // The selectors' lists.
  assert.deepEqual(await relatedIds(headers, "Requests"), [1]);
  assert.deepEqual(await relatedIds(headers, "Defects"), [1, 2]);
});

test("favourites are kept per user and read back by the favourites load", async () => {
  const demo = await auth();
  const other = await auth("contractor@harbourside.test");
  const add = (headers, objectKey) => call("ProfileService/AddFavourite", "AddFavouriteCommand", "google.protobuf.Empty", { ObjectKey: objectKey }, headers);
  const remove = (headers, objectKey) => call("ProfileService/RemoveFavourite", "RemoveFavouriteCommand", "google.protobuf.Empty", { ObjectKey: objectKey }, headers);
  const load = async (headers) =>
    ((await call("ProfileService/GetHistoryItems", "GetHistoryItemsQuery", "GetHistoryItemsResult", { Favourites: true }, headers)).Items ?? []).map(
      (i) => i.Link.ObjectKey,
    );
  // The demo user's starting favourites come first.
  const start = await load(demo);
  assert.equal(start.length, 4);
  await add(demo, { objectType: "ObjectType_Contractor", stringValue: "*" });
  await add(demo, key("ObjectType_Filter", 7));
  await add(demo, key("ObjectType_Filter", 7));
  assert.deepEqual(await load(demo), [...start, { objectType: "ObjectType_Contractor", stringValue: "*" }, key("ObjectType_Filter", 7)]);
  assert.deepEqual(await load(other), []);
  await remove(demo, key("ObjectType_Filter", 7));
  assert.deepEqual(await load(demo), [...start, { objectType: "ObjectType_Contractor", stringValue: "*" }]);
  assert.equal((await remove(demo, key("ObjectType_Filter", 7))).status, "5", "no favourite of that key");
});

test("copy down names the fields of objects with children and keeps the names sent", async () => {
  const headers = await auth();
  const fields = (objectKey) =>
    call("KnowledgeBaseService/GetCopyDownFieldNames", "GetCopyDownFieldNamesRequest", "GetCopyDownFieldNamesResponse", { ObjectKey: objectKey }, headers);
  const asset2 = await fields(key("ObjectType_Asset", 2));
  assert.equal(asset2.hasChildren, true);
  assert.deepEqual(asset2.FieldDefinitions.map((d) => d.FieldName), ["Condition", "DepartmentID", "InstallDate"]);
  assert.equal((await fields(key("ObjectType_AssetType", 3))).hasChildren, true);
  assert.equal((await fields(key("ObjectType_Asset", 3))).hasChildren ?? false, false);
  const set = (body) => call("KnowledgeBaseService/SetCopyDownFieldNames", "SetCopyDownFieldNamesCommand", "google.protobuf.Empty", body, headers);
  assert.deepEqual(await set({ ObjectKey: key("ObjectType_Asset", 2), FieldNames: ["InstallDate", "Condition"] }), {});
  assert.equal((await set({ ObjectKey: key("ObjectType_Asset", 3), FieldNames: ["Condition"] })).status, "9");
});
