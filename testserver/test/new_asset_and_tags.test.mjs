// The calls of the new-asset form and of tagging assets as inspected: a created asset keeps its
// type and, when proposed, the status "Proposed"; an asset type reads back with its id, its
// attribute set and whether it is a valuation item; one tag call tags every asset it names.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });

const fixture = resetServerEachTest();

async function send(path, requestSchema, body) {
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), fixture.auth);
}

async function call(path, requestSchema, body) {
  const answer = await send(path, requestSchema, body);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

const id = (bytes) => fromBinary(Int32ValueSchema, bytes).value;
const asset = async (assetId) => fromBinary(message("AssetEntity"), await call("AssetService/GetAsset", Int32ValueSchema, { value: assetId }));
const assetType = async (typeId) =>
  fromBinary(message("AssetTypeEntity"), await call("AssetTypeService/GetAssetType", Int32ValueSchema, { value: typeId }));

test("a created asset keeps its type, and is proposed only when asked", async () => {
  const command = message("CreateAssetCommand");
  const proposed = id(await call("AssetService/CreateAsset", command, { ParentAssetObjectKey: key("ObjectType_Asset", 3), AssetDescription: "New Pump", TypeID: 3, Proposed: true }));
  const existing = id(await call("AssetService/CreateAsset", command, { ParentAssetObjectKey: key("ObjectType_Asset", 3), AssetDescription: "New Pump", TypeID: 3 }));
  const first = await asset(proposed);
  assert.equal(first.Record.AssetDescription, "New Pump");
  assert.equal(first.Record.TypeID, 3);
  assert.equal(first.Status, "Proposed");
  assert.equal((await asset(existing)).Status, "Existing");
  // Its maker may add actions, defects and inspections to it, as to the register's assets.
  const permission = registry.getEnum("miravolt_api.Permission").values.find((v) => v.name === "Permission_Edit").number;
  for (const name of ["Permission", "ActionPermission", "DefectPermission", "AssetInspectionPermission"])
    assert.equal(first[name], permission, name);
});

test("an asset type reads back with its id, its attribute set and its valuation flag", async () => {
  const pump = await assetType(3);
  assert.equal(pump.TypeID, 3);
  assert.equal(pump.Record.TypeDescription, "Pump");
  assert.equal(pump.Record.ValItem, true);
  assert.equal(pump.AttributeID, undefined, "the pump type has no attribute set");
  const valve = await assetType(5);
  assert.equal(valve.AttributeID, 3);
  assert.notEqual((await assetType(4)).Record.ValItem, true);
});

test("one tag call tags every asset it names; an unknown asset is refused", async () => {
  const command = message("TagAsInspectedCommand");
  const tagged = id(await call("AssetService/TagAsInspected", command, { AssetIDs: [1, 2, 3], Inspection: { Inspector: "DREYES", InspectionType: 1 } }));
  assert.equal(tagged, 3);
  const refused = await send("AssetService/TagAsInspected", command, { AssetIDs: [3, 999] });
  assert.equal(refused.trailers["grpc-status"], "5");
  const journal = await fixture.server.control("GET", "journal?method=AssetService/TagAsInspected");
  assert.equal(journal.calls.length, 2);
  assert.deepEqual(journal.calls[0].request.AssetIDs, [1, 2, 3]);
});
