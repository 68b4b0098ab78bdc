// What the forms' field rules read of the demo organisation: the locks the server puts on
// action 2 (at issue), action 3 and request 1 (completed), the system settings that allow
// editing completed requests, require an organisation unit on requests and name a function
// user field, and the members of the action types and of the expiry date recalculation methods.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

async function call(path, requestType, request, replyType) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const type = registry.getMessage(requestType);
  const reply = await grpcWebCall(server.base, path, toBinary(type, create(type, request)), headers);
  assert.equal(reply.trailers["grpc-status"], "0", path);
  return fromBinary(registry.getMessage(replyType), reply.messages[0]);
}

const lockOf = async (path, id, replyType) =>
  (await call(path, "google.protobuf.Int32Value", { value: id }, replyType)).lock?.Status ?? null;

test("actions and requests carry the server's lock", async () => {
  const action = "/miravolt_api.ActionService/GetAction";
  assert.deepEqual(await lockOf(action, 2, "miravolt_api.ActionEntity"), ["AtIssue"]);
  assert.deepEqual(await lockOf(action, 3, "miravolt_api.ActionEntity"), ["Completed"]);
  assert.equal(await lockOf(action, 1, "miravolt_api.ActionEntity"), null, "the master action is not locked");
  assert.deepEqual(await lockOf("/miravolt_api.RequestService/GetRequest", 1, "miravolt_api.RequestEntity"), ["Completed"]);
});

test("the system settings of the field rules", async () => {
  const answer = await call(
    "/miravolt_api.SystemService/GetSystemSettings",
    "miravolt_api.GetSystemSettingsQuery",
    { Keys: ["CompletedRequestEditing", "RequestAssigned", "tblFunctionUserField1", "tblFunctionUserField2"] },
    "miravolt_api.GetSystemSettingsResult",
  );
  assert.deepEqual(
    answer.Settings.map((s) => [s.Key, s.Value]),
    [
      ["CompletedRequestEditing", "yes"],
      ["RequestAssigned", "1"],
      ["tblFunctionUserField1", "Catchment"],
    ],
  );
});

test("DescribeEnumeration describes the action types and the expiry date recalculation methods", async () => {
  const answer = await call(
    "/miravolt_api.KnowledgeBaseService/DescribeEnumeration",
    "miravolt_api.DescribeEnumerationRequest",
    { EnumerationTypeNames: ["EnumerationType_ActionType", "EnumerationType_ExpiryDateRecalculationMethods"] },
    "miravolt_api.DescribeEnumerationResult",
  );
  const types = registry.getEnum("miravolt_api.EnumerationType");
  const [actionTypes, methods] = answer.Enumerations;
  assert.equal(types.value[actionTypes.enumerationType].name, "EnumerationType_ActionType");
  assert.deepEqual(
    actionTypes.values.filter((v) => [2, 4, 11].includes(v.value)).map((v) => [v.tag, v.displayValue]),
    [
      ["ActionType_Cyclic", "Cyclic"],
      ["ActionType_LogBook", "Log book"],
      ["ActionType_Master", "Master"],
    ],
  );
  assert.equal(types.value[methods.enumerationType].name, "EnumerationType_ExpiryDateRecalculationMethods");
  assert.deepEqual(
    methods.values.map((v) => [v.value, v.tag, v.displayValue]),
    [
      [0, "UnknownMethod", "Unknown method"],
      [1, "DateCreated", "Date created"],
      [2, "Condition", "Condition"],
      [3, "ConditionAtInspectionDate", "Condition at inspection date"],
    ],
  );
});
