// The standard items an asset's type offers (standard defects with their default standard
// action, standard inspections), their headers, an asset's inspection histories, the
// creation calls of servers before 4.0.2 and the assignments the e-mail question reads.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

async function call(service, method, requestType, request, replyType) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const type = typeof requestType === "string" ? message(requestType) : requestType;
  const reply = await grpcWebCall(server.base, `/miravolt_api.${service}/${method}`, toBinary(type, fromJson(type, request)), headers);
  assert.equal(reply.trailers["grpc-status"], "0", `${method}: ${reply.trailers["grpc-message"]}`);
  return toJson(replyType, fromBinary(replyType, reply.messages[0]));
}

const find = async (query) => (await call("ViewService", "Find", "FindQuery", query, message("FindResult"))).RecordSet;
const cells = (set, row) => Object.fromEntries(set.columns.map((c) => [c.alias, row.columns[c.index]]));
const pumpType = { objectType: "ObjectType_AssetType", int32Value: 3 };

test("the pump's standard defects carry the standard action linked to each, where there is one", async () => {
  const set = await find({ Context: "StandardDefectsAvailableForAssetType", ParameterObjectKey: pumpType });
  const rows = set.rows.map((row) => cells(set, row));
  assert.deepEqual(
    rows.map((r) => [r.ID.objectKeyValue.int32Value, r.Description.stringValue, r.__StandardActionID.int32Value ?? 0]),
    [
      [31, "Bearing noise", 22],
      [32, "Casing crack", 0],
    ],
  );
});

test("the pump's standard inspections, and each asset's inspection histories", async () => {
  const inspections = await find({ Context: "StandardAssetInspectionsAvailableForAssetType", ParameterObjectKey: pumpType });
  assert.deepEqual(inspections.rows.map((row) => cells(inspections, row).Description.stringValue), ["Annual pump inspection"]);
  const asset = (id) => ({ objectType: "ObjectType_Asset", int32Value: id });
  const conditions = await find({ Context: "AssetConditionHistoriesForAsset", ParameterObjectKey: asset(3) });
  assert.equal(conditions.rows.length, 2);
  const defects = await find({ Context: "DefectInspectionsForAsset", ParameterObjectKey: asset(6) });
  assert.deepEqual(defects.rows.map((r) => r.columns[1].stringValue), ["Weeping flange joint"]);
  assert.equal((await find({ Context: "DefectInspectionsForAsset", ParameterObjectKey: asset(4) })).rows?.length ?? 0, 0);
});

test("the headers of standard items name them and their attribute sets", async () => {
  const keys = [
    { objectType: "ObjectType_StandardAction", int32Value: 21 },
    { objectType: "ObjectType_StandardDefect", int32Value: 31 },
    { objectType: "ObjectType_StandardInspection", int32Value: 41 },
  ];
  const { Headers } = await call("ViewService", "GetObjectHeaders", "GetObjectHeadersQuery", { ObjectKeys: keys }, message("FindObjectHeadersResult"));
  assert.deepEqual(Headers.map((h) => h.ObjectName), ["Pump overhaul", "Bearing noise", "Annual pump inspection"]);
  assert.equal(Headers[2].AttributeSetKey.int32Value, 2);
});

test("the creation calls before 4.0.2 answer new ids; the assignments the e-mail question reads", async () => {
  const Int32Value = registry.getMessage("google.protobuf.Int32Value");
  const asset = { AssetID: 3, StdActionID: 21 };
  const action = await call("AssetService", "CreateAction", "CreateActionForAssetCommand", asset, Int32Value);
  const defect = await call("AssetService", "CreateDefect", "CreateDefectForAssetCommand", { AssetID: 3 }, Int32Value);
  const fromDefect = await call("DefectService", "CreateAction", "CreateActionForDefectCommand", { DefectID: 1 }, Int32Value);
  assert.ok(action >= 100 && defect >= 100 && fromDefect > action);
  const standard = await call("StandardActionService", "GetStandardAction", Int32Value, 21, message("StandardActionEntity"));
  assert.equal(standard.Record.Department, 2);
  const facilities = await call("StandardActionService", "GetStandardAction", Int32Value, 31, message("StandardActionEntity"));
  assert.equal(facilities.Record.Department, 3);
  const without = await call("StandardActionService", "GetStandardAction", Int32Value, 22, message("StandardActionEntity"));
  assert.equal(without.Record.Department ?? 0, 0);
  const request = await call("RequestService", "GetRequest", Int32Value, 1, message("RequestEntity"));
  assert.equal(request.Record.OrganisationUnitID, 1);
});
