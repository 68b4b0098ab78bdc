// Sub-actions attached and detached, a master action made over existing actions, actions copied
// and moved: each change shows in the action lists that read the demo actions.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary, toJson } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });
const action = (id) => key("ObjectType_Action", id);

const fixture = resetServerEachTest();

async function send(path, type, body) {
  const requestSchema = message(type);
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), fixture.auth);
}

async function call(path, type, body) {
  const answer = await send(path, type, body);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

// A find query of the list context, or of the saved filter given as a number.
async function ids(source, parameter) {
  const query = {
    querySource: typeof source === "number" ? { case: "FilterID", value: source } : { case: "Context", value: source },
    ...(parameter ? { ParameterObjectKey: parameter } : {}),
  };
  const FindResult = message("FindResult");
  const result = toJson(FindResult, fromBinary(FindResult, await call("ViewService/Find", "FindQuery", query)));
  return result.RecordSet.rows.map((r) => r.columns[0].objectKeyValue.int32Value);
}

const subActions = (master) => ids("SubActions", action(master));

test("adding and removing sub-actions changes the master's list; an unknown action is refused", async () => {
  assert.deepEqual(await subActions(1), [2, 3]);
  await call("ActionService/AddSubAction", "AddSubActionCommand", { ActionObjectKey: action(1), SubActionObjectKeys: [action(4)] });
  assert.deepEqual(await subActions(1), [2, 3, 4]);
  await call("ActionService/RemoveSubAction", "RemoveSubActionCommand", { ActionObjectKey: action(1), SubActionObjectKeys: [action(2), action(4)] });
  assert.deepEqual(await subActions(1), [3]);
  const refused = await send("ActionService/AddSubAction", "AddSubActionCommand", { ActionObjectKey: action(1), SubActionObjectKeys: [action(99)] });
  assert.equal(refused.trailers["grpc-status"], "5");
});

test("a master action over actions 4 and 5 holds them; copies and moves land under the asset", async () => {
  const made = fromBinary(
    Int32ValueSchema,
    await call("ActionService/CreateMasterActionForSubActions", "CreateMasterActionCommand", { ActionDescription: "Master Action", ActionIDs: [4, 5], MasterActionAssetID: 0 }),
  ).value;
  assert.equal(made, 100);
  assert.deepEqual(await subActions(made), [4, 5]);

  await call("ActionService/CopyActions", "CopyActionsCommand", { AssetObjectKey: key("ObjectType_Asset", 6), ActionObjectKeys: [action(4)] });
  await call("ActionService/MoveActions", "MoveActionsCommand", { AssetObjectKey: key("ObjectType_Asset", 6), ActionObjectKeys: [action(5)] });
  assert.deepEqual(await ids("ActionsRelatedToAsset", key("ObjectType_Asset", 6)), [5, 101]);
  const refused = await send("ActionService/MoveActions", "MoveActionsCommand", { AssetObjectKey: key("ObjectType_Asset", 99), ActionObjectKeys: [action(5)] });
  assert.equal(refused.trailers["grpc-status"], "5");
});

test("the actions of an asset and its children, and the saved filter of open actions", async () => {
  assert.deepEqual(await ids("ActionsRelatedToAssetAndItsChildren", key("ObjectType_Asset", 2)), [1, 2, 3, 4]);
  assert.deepEqual(await ids(21), [1, 2, 4, 5]);
  const filters = fromBinary(message("ListFiltersResult"), await call("ViewService/ListFilters", "ListFiltersQuery", { Context: "Actions" }));
  assert.deepEqual(filters.Filters.map((f) => f.FilterName), ["Open actions"]);
});
