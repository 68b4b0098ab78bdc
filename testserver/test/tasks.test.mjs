// The tasks of actions and standard actions, saved tasks read back, and the resources' defaults.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const type = (name) => registry.getMessage(name);
const Int32Value = type("google.protobuf.Int32Value");

let server;
before(async () => {
  server = await startServer([]);
});
after(() => server.stop());

async function call(path, requestType, replyType, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const answer = await grpcWebCall(server.base, path, toBinary(requestType, fromJson(requestType, request)), headers);
  assert.equal(answer.trailers["grpc-status"], "0", path);
  return toJson(replyType, fromBinary(replyType, answer.messages[0]));
}

const getAction = (id) => call("/miravolt_api.ActionService/GetAction", Int32Value, type("miravolt_api.ActionEntity"), id);

test("action 1 has a labour and a material assignment, and a saved task list is read back", async () => {
  const tasks = (await getAction(1)).Record.Tasks.Items;
  assert.deepEqual(tasks.map((t) => t.TaskName), ["Strip and inspect pump", "Site clean-up"]);
  assert.deepEqual(tasks[0].ActionAssignments.map((a) => a.resourceType), ["ObjectType_ResourceL", "ObjectType_ResourceM"]);
  assert.equal((await getAction(4)).Record.Tasks, undefined, "another action has none");

  const changeSet = type("miravolt_api.ActionRecordChangeSet");
  await call("/miravolt_api.ActionService/UpdateAction", changeSet, type("miravolt_api.ChangeSetResult"), {
    ActionID: 1,
    Changes: ["Tasks"],
    Updated: { Tasks: { Items: [{ TaskID: 0, Ordr: 1, TaskName: "New Task" }] } },
  });
  assert.deepEqual((await getAction(1)).Record.Tasks.Items.map((t) => t.TaskName), ["New Task"]);
});

test("a standard action carries its task list and the resources their defaults", async () => {
  const standard = await call("/miravolt_api.StandardActionService/GetStandardAction", Int32Value,
    type("miravolt_api.StandardActionEntity"), 21);
  assert.equal(standard.Record.ActionTaskList.Items[0].TaskName, "Overhaul pump");
  assert.equal(standard.Record.StdActionDescription, "Pump overhaul");

  const resource = (id) => call("/miravolt_api.ResourceService/GetResource", Int32Value, type("miravolt_api.ResourceEntity"), id);
  const seal = await resource(22);
  assert.equal(seal.Record.CostPerUse, 250);
  assert.equal(seal.Record.StandardRate, 142.5);
  assert.equal(seal.Record.UOM, 9);
  assert.equal((await resource(3)).Record.CostPerUse, undefined);
  assert.equal((await resource(1)).Record.ResourceDescription, "Fitter", "the other demo resources stay");

  const headers = await call("/miravolt_api.ViewService/GetObjectHeaders", type("miravolt_api.GetObjectHeadersQuery"),
    type("miravolt_api.FindObjectHeadersResult"), { ObjectKeys: [{ objectType: "ObjectType_Resource", int32Value: 22 }] });
  assert.equal(headers.Headers[0].ObjectName, "Mechanical seal");
  assert.equal(headers.Headers[0].ParentKey.objectType, "ObjectType_ResourceM");

  const lists = await call("/miravolt_api.KnowledgeBaseService/GetCodeLists", type("miravolt_api.GetCodeListsQuery"),
    type("miravolt_api.GetCodeListsResult"), { CodeListName: ["Unit"] });
  assert.deepEqual(lists.Lists.map((l) => l.CodeListName), ["Unit"]);
});
