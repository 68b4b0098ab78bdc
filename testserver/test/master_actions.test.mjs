// What the inputs of a new master action and the form configuration of a standard action read:
// the common parent asset of actions, the standard master actions, the default master action
// asset, standard action 1's category and configuration, and the category's attribute set.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);

const fixture = resetServerEachTest();

async function send(path, requestType, request) {
  const type = typeof requestType === "string" ? message(requestType) : requestType;
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(type, fromJson(type, request)), fixture.auth);
}

async function call(path, requestType, request, replyType) {
  const reply = await send(path, requestType, request);
  assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
  return toJson(replyType, fromBinary(replyType, reply.messages[0]));
}

const commonParent = (ids) =>
  call("ActionService/GetCommonParentAssetForActions", "GetCommonParentAssetForActionsCommand", { ActionIDs: ids }, Int32ValueSchema);

test("the common parent of actions 2 and 4 is pump station 2; one action's is its own asset; an unknown action is refused", async () => {
  assert.equal(await commonParent([2, 4]), 2);
  assert.equal(await commonParent([4]), 5);
  const refused = await send("ActionService/GetCommonParentAssetForActions", "GetCommonParentAssetForActionsCommand", { ActionIDs: [2, 99] });
  assert.equal(refused.trailers["grpc-status"], "5");
});

test("the standard actions under the criterion ActionType = Master are the master ones", async () => {
  const criteria = {
    And: true,
    Items: [{ Fields: { Items: [{ FieldName: "v_StdActions.ActionType", CompareOperator: "CompareOperator_EqualTo", Value: { stringValue: "Master" } }] } }],
  };
  const titles = async (query) =>
    (await call("ViewService/Find", "FindQuery", query, message("FindResult"))).RecordSet.rows.map((r) => r.columns[1].stringValue);
  assert.deepEqual(await titles({ Context: "Standard Actions", Criteria: criteria }), ["Pump station master"]);
  assert.equal((await titles({ Context: "Standard Actions" })).length, 4);
});

test("standard action 1 names its category and leaves out the diary notes; the category's attribute set has two captions", async () => {
  const action = await call("StandardActionService/GetStandardAction", Int32ValueSchema, 1, message("StandardActionEntity"));
  assert.equal(action.Record.ActionCategory, 1);
  assert.deepEqual(action.Record.FormConfiguration, { ExcludeTabs: ["Diary Notes"] });
  const category = await call("ActionCategoryService/GetActionCategory", Int32ValueSchema, 1, message("ActionCategoryEntity"));
  assert.deepEqual(category.Record.AttributeSet.Fields.map((f) => f.Caption), ["Permit number", "Isolation required"]);
  const master = await call("StandardActionService/GetStandardAction", Int32ValueSchema, 2, message("StandardActionEntity"));
  assert.equal(master.Record.StdActionDescription, "Pump station master");
});

test("the organisation's default master action asset is 1", async () => {
  const settings = await call("SystemService/GetSystemSettings", "GetSystemSettingsQuery", { Keys: ["MasterActionAsset"] }, message("GetSystemSettingsResult"));
  assert.deepEqual(settings.Settings, [{ Key: "MasterActionAsset", Value: "1" }]);
});
