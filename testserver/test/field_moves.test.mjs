// The calls an action's form sends as soon as a field changes: the action moved to another asset
// and a standard action applied to it change the demo action, which GetAction then shows; the
// valuation flag of the asset types and their own attribute sets; unknown ids answer NOT_FOUND.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const wrapper = (name) => registry.getMessage(`google.protobuf.${name}`);

const fixture = resetServerEachTest();

async function call(path, requestType, body, resultType) {
  const request = toBinary(requestType, fromJson(requestType, body));
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, request, fixture.auth);
  const status = reply.trailers["grpc-status"];
  if (status !== "0" || !resultType) return { status };
  return { status, answer: toJson(resultType, fromBinary(resultType, reply.messages[0])) };
}

const action = async (id) =>
  (await call("ActionService/GetAction", wrapper("Int32Value"), id, message("ActionEntity"))).answer;

test("a moved action stands under its new asset", async () => {
  assert.equal((await call("ActionService/MoveAction", message("MoveActionCommand"), { ActionID: 1, AssetID: 4 })).status, "0");
  assert.equal((await action(1)).AssetID, 4);
  assert.equal((await call("ActionService/MoveAction", message("MoveActionCommand"), { ActionID: 999, AssetID: 4 })).status, "5");
  assert.equal((await call("ActionService/MoveAction", message("MoveActionCommand"), { ActionID: 1, AssetID: 999 })).status, "5");
});

test("an applied standard action is the action's, and overwrites its description when asked", async () => {
  const apply = (body) => call("ActionService/ApplyStandardAction", message("ApplyStandardActionCommand"), body);
  assert.equal((await apply({ ActionID: 1, StdActionID: 22, OverwriteOptions: { Urgency: true } })).status, "0");
  let applied = await action(1);
  assert.equal(applied.Record.StdActionID, 22);
  assert.equal(applied.Record.ActionDescription, "Quarterly pump service");
  assert.equal((await apply({ ActionID: 1, StdActionID: 21, OverwriteOptions: { ActionDescription: true } })).status, "0");
  applied = await action(1);
  assert.equal(applied.Record.StdActionID, 21);
  assert.equal(applied.Record.ActionDescription, "Pump overhaul");
  assert.equal((await apply({ ActionID: 999, StdActionID: 21 })).status, "5");
  assert.equal((await apply({ ActionID: 1, StdActionID: 999 })).status, "5");
});

test("only the valuation item types say so", async () => {
  const type = async (id) =>
    (await call("AssetTypeService/GetAssetType", wrapper("Int32Value"), id, message("AssetTypeEntity"))).answer;
  assert.equal((await type(5)).Record.ValItem, true);
  assert.equal((await type(4)).Record.ValItem, undefined);
});

test("an asset type's key names the attribute set of that type", async () => {
  const sets = async (keys) =>
    (await call("KnowledgeBaseService/ListAttributeSets", message("ListAttributeSetsQuery"), { AttributeSetKeys: keys }, message("AttributeSetsResult")))
      .answer.AttributeSets ?? [];
  const valve = await sets([{ objectType: "ObjectType_AssetType", int32Value: 5 }]);
  assert.deepEqual(valve.map((s) => s.AttributeDescription), ["Valves"]);
  assert.deepEqual(await sets([{ objectType: "ObjectType_AssetType", int32Value: 3 }]), []);
  const byId = await sets([{ objectType: "ObjectType_AttributeSet", int32Value: 1 }]);
  assert.deepEqual(byId.map((s) => s.AttributeDescription), ["Pumps"]);
});
