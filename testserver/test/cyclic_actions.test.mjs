// The cyclic actions of an asset: the active and available lists, their details, starting,
// removing and updating cycles, and actions created from them.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromJson, toBinary, fromBinary, toJson } from "@bufbuild/protobuf";
import { EmptySchema, Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const cycle = (id) => ({ objectType: "ObjectType_CyclicAction", int32Value: id });
const asset = (id) => ({ objectType: "ObjectType_Asset", int32Value: id });

const fixture = resetServerEachTest();

// Answers { message } (protobuf JSON) or { status }.
async function call(method, requestType, replyType, body, requestSchema = message(requestType)) {
  const reply = typeof replyType === "string" ? message(replyType) : replyType;
  const answer = await grpcWebCall(
    fixture.server.base,
    `/miravolt_api.${method}`,
    toBinary(requestSchema, fromJson(requestSchema, body)),
    fixture.auth,
  );
  const status = answer.trailers["grpc-status"];
  return status === "0" ? { message: toJson(reply, fromBinary(reply, answer.messages[0])) } : { status };
}

async function rows(context, assetId) {
  const { message: found } = await call("ViewService/Find", "FindQuery", "FindResult", { Context: context, ParameterObjectKey: asset(assetId) });
  const set = found.RecordSet;
  const assetColumn = set.columns.findIndex((c) => c.alias === "__CyclicAssetID");
  return (set.rows ?? []).map((r) => [r.columns[0].objectKeyValue.int32Value, r.columns[assetColumn].int32Value]);
}

const details = (id, assetId) =>
  call("ActionService/GetCyclicActionDetails", "GetCyclicActionDetailsRequest", "GetCyclicActionDetailsResponse", {
    CyclicActionObjectKey: cycle(id),
    AssetID: assetId,
  });

test("active and available cycles of assets 3 and 4, with full details of the active ones", async () => {
  assert.deepEqual(await rows("CyclicActionsForAsset", 3), [[1, 3]]);
  assert.deepEqual(await rows("UnscheduledCyclicActionsForAsset", 4), [[2, 4], [3, 4], [4, 4]]);
  const { message: found } = await details(1, 4);
  assert.deepEqual(found.details, {
    NextDue: "2027-01-15T00:00:00Z",
    StandardActionDuration: 2.5,
    stdActionCycleUnit: "Months",
    modDuration: 0,
    CycleStopped: false,
    WoFormat: "Standard",
    StdActionDescription: "Monthly pump inspection",
    AssetID: 4,
  });
  assert.equal((await details(3, 3)).status, "5", "a cycle not running on the asset");
});

test("starting and removing cycles moves them between the lists; unknown cycles are refused", async () => {
  const started = await call("ActionService/StartCyclicAction", "StartCyclicActionCommand", EmptySchema, {
    AssetObjectKey: asset(3),
    cyclicActionObjectKeys: [cycle(3), cycle(4)],
  });
  assert.ok(!started.status, "started");
  assert.deepEqual(await rows("CyclicActionsForAsset", 3), [[1, 3], [3, 3], [4, 3]]);
  assert.deepEqual(await rows("UnscheduledCyclicActionsForAsset", 3), [[2, 3]]);
  assert.ok((await details(3, 3)).message.details);
  await call("ActionService/RemoveCyclicAction", "RemoveCyclicActionCommand", EmptySchema, {
    AssetID: 3,
    cyclicActionObjectKeys: [cycle(1), cycle(4)],
  });
  assert.deepEqual(await rows("CyclicActionsForAsset", 3), [[3, 3]]);
  const refused = await call("ActionService/StartCyclicAction", "StartCyclicActionCommand", EmptySchema, {
    AssetObjectKey: asset(3),
    cyclicActionObjectKeys: [cycle(99)],
  });
  assert.equal(refused.status, "5");
});

test("a created action is found by GetAction; an update is kept and answered as accepted", async () => {
  const { message: id } = await call("ActionService/CreateCyclicAction", "CreateCyclicActionCommand", Int32ValueSchema, {
    AssetObjectKey: asset(3),
    cyclicActionObjectKeys: [cycle(1)],
  });
  const { message: action } = await call("ActionService/GetAction", null, "ActionEntity", id, Int32ValueSchema);
  assert.equal(action.Record.ActionDescription, "Monthly pump inspection");
  assert.equal(action.AssetID, 3);

  const { message: result } = await call("ActionService/UpdateCyclicAction", "CyclicActionRecordChangeSet", "ChangeSetResult", {
    StdActionID: 1,
    Updated: { NextDue: "2027-05-01T12:00:00Z", StandardActionDuration: 2.5, modDuration: 1, CycleStopped: true, AssetID: 3 },
  });
  assert.equal(result.Accepted, true);
  const after = (await details(1, 3)).message.details;
  assert.equal(after.NextDue, "2027-05-01T12:00:00Z");
  assert.equal(after.CycleStopped, true);
  assert.equal(after.modDuration, 1);
  const refused = await call("ActionService/UpdateCyclicAction", "CyclicActionRecordChangeSet", "ChangeSetResult", {
    StdActionID: 3,
    Updated: { AssetID: 3 },
  });
  assert.equal(refused.status, "5");
});
