// The list contexts of the wide grids and the cyclic action details.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const FindQuery = registry.getMessage("miravolt_api.FindQuery");
const FindResult = registry.getMessage("miravolt_api.FindResult");
const FindMapObjectsResult = registry.getMessage("miravolt_api.FindMapObjectsResult");
const DetailsRequest = registry.getMessage("miravolt_api.GetCyclicActionDetailsRequest");
const DetailsResponse = registry.getMessage("miravolt_api.GetCyclicActionDetailsResponse");

let server;
before(async () => {
  server = await startServer([]);
});
after(() => server.stop());

async function call(path, type, reply, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const answer = await grpcWebCall(server.base, path, toBinary(type, fromJson(type, request)), headers);
  const status = answer.trailers["grpc-status"];
  return status === "0" ? { message: toJson(reply, fromBinary(reply, answer.messages[0])) } : { status };
}

const find = (context) => call("/miravolt_api.ViewService/Find", FindQuery, FindResult, { Context: context });

test("Actions carry their costs and contractors 1 and 2", async () => {
  const { message } = await find("Actions");
  const set = message.RecordSet;
  const aliases = set.columns.map((c) => c.alias);
  for (const alias of ["Actual Cost", "Est Quantity", "Actual Quantity", "__ContractorID", "__SubContractorID"])
    assert.ok(aliases.includes(alias), alias);
  const contractor = aliases.indexOf("__ContractorID");
  const contractors = new Set(set.rows.map((r) => r.columns[contractor].int32Value));
  assert.deepEqual([...contractors].sort(), [1, 2]);
});

test("Cyclic Actions list one row per cyclic action and asset", async () => {
  const set = (await find("Cyclic Actions")).message.RecordSet;
  const asset = set.columns.findIndex((c) => c.alias === "__CyclicAssetID");
  assert.deepEqual(set.rows.map((r) => [r.columns[0].objectKeyValue.int32Value, r.columns[asset].int32Value]), [[1, 3], [1, 4], [2, 5]]);
});

test("GetCyclicActionDetails answers the demo pairs and not-found for others", async () => {
  const details = (id, asset) =>
    call("/miravolt_api.ActionService/GetCyclicActionDetails", DetailsRequest, DetailsResponse, {
      CyclicActionObjectKey: { objectType: "ObjectType_CyclicAction", int32Value: id },
      AssetID: asset,
    });
  const found = await details(1, 4);
  assert.equal(found.message.details.StandardActionDuration, 2.5);
  assert.ok(found.message.details.NextDue);
  assert.equal((await details(2, 3)).status, "5");
});

test("field criteria narrow the Assets", async () => {
  const query = (criteria) =>
    call("/miravolt_api.ViewService/Find", FindQuery, FindResult, {
      Context: "Assets",
      Criteria: { And: true, Items: [{ Fields: { Items: criteria } }] },
    });
  const pumps = (await query([{ FieldName: "AssetDescription", CompareOperator: "CompareOperator_StringContains", Value: { stringValue: "PUMP" } }])).message.RecordSet;
  assert.ok(pumps.rows.length > 0);
  const description = pumps.columns.find((c) => c.alias === "AssetDescription").index;
  assert.ok(pumps.rows.every((r) => /pump/i.test(r.columns[description].stringValue)));
  assert.equal(pumps.count, pumps.rows.length);
  const one = (await query([{ FieldName: "v_Assets.AssetID", CompareOperator: "CompareOperator_EqualTo", Value: { int32Value: 3 } }])).message.RecordSet;
  assert.deepEqual(one.rows.map((r) => r.columns[0].objectKeyValue.int32Value), [3]);
  const unset = (await query([{ FieldName: "BusinessID", CompareOperator: "CompareOperator_NotSet" }])).message.RecordSet;
  assert.equal((unset.rows ?? []).length, 0);
  const anyOf = (await query([{ FieldName: "v_Assets.AssetID", CompareOperator: "CompareOperator_ContainsAnyOf", Value: { intListValue: { items: [5, 3] } } }])).message.RecordSet;
  assert.deepEqual(anyOf.rows.map((r) => r.columns[0].objectKeyValue.int32Value).sort(), [3, 5]);
});

test("the map of the Assets list keeps to the list's criteria", async () => {
  const mapped = async (criteria) => {
    const { message } = await call("/miravolt_api.ViewService/FindMapObjects", FindQuery, FindMapObjectsResult, {
      Context: "Assets",
      ...(criteria ? { Criteria: { And: true, Items: [{ Fields: { Items: criteria } }] } } : {}),
    });
    return (message.MapObjectsRecordSet.Objects ?? []).map((o) => o.ObjectKey.int32Value).sort((a, b) => a - b);
  };
  const everything = await mapped();
  assert.ok(everything.length > 1);
  assert.deepEqual(await mapped([{ FieldName: "v_Assets.AssetID", CompareOperator: "CompareOperator_EqualTo", Value: { int32Value: 3 } }]), [3]);
  assert.deepEqual(await mapped([{ FieldName: "v_Assets.AssetID", CompareOperator: "CompareOperator_EqualTo", Value: { stringValue: "" } }]), []);
});

test("standard actions: all of them, and those of an asset type", async () => {
  const findSet = async (query) =>
    (await call("/miravolt_api.ViewService/Find", FindQuery, FindResult, query)).message.RecordSet;
  assert.equal((await findSet({ Context: "Standard Actions" })).rows.length, 4);
  const typeKey = (id) => ({ objectType: "ObjectType_AssetType", int32Value: id });
  const valve = await findSet({ Context: "StandardActionsAvailableForAssetType", ParameterObjectKey: typeKey(5) });
  assert.equal(valve.rows.length, 1);
  assert.equal(valve.rows[0].columns[0].objectKeyValue.int32Value, 11);
  const pump = await findSet({ Context: "StandardActionsAvailableForAssetType", ParameterObjectKey: typeKey(3) });
  assert.equal(pump.rows.length, 3);
});
