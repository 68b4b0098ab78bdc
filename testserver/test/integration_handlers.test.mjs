// The fleet forecast list and its logbook actions (a job for more than one logbook), the F1
// finance system and the documents found by path.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(name);
const fixture = resetServerEachTest();

async function call(path, requestType, request, replyType) {
  const type = message(requestType);
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(type, create(type, request)), fixture.auth);
  return {
    status: reply.trailers["grpc-status"],
    value: reply.trailers["grpc-status"] === "0" ? fromBinary(message(replyType), reply.messages[0]) : undefined,
  };
}

test("the fleet forecast lists three logbooks of its own object type", async () => {
  const { value } = await call("ViewService/Find", "miravolt_api.FindQuery", { querySource: { case: "Context", value: "FleetForecastForForecastDate" } }, "miravolt_api.FindResult");
  assert.equal(value.RecordSet.rows.length, 3);
  assert.equal(value.RecordSet.contextDescriptor.ResultObjectType, 40);
  assert.deepEqual(value.RecordSet.rows.map((r) => r.columns.at(-2).AnyvalueOneof.value.keyValue.value), [11, 12, 13]);
});

test("one logbook's actions are created at once, several in a job, unknown ones refused", async () => {
  const create = (ids) =>
    call("CreateLogbookActionService/CreateLogBookAction", "miravolt_api.CreateLogBookActionsCommand", { LogBookIds: ids },
      "miravolt_api.CreateLogBookActionsResult");
  const one = await create([12]);
  assert.deepEqual(one.value.ActionsCreated, [912]);
  assert.equal(one.value.JobKey, undefined);
  const two = await create([11, 13]);
  assert.ok(two.value.JobKey.jobId);
  assert.equal((await create([99])).status, "5");
  assert.equal((await create([])).status, "5");
});

test("F1 takes the demo actions; a document is found by its path or not at all", async () => {
  const f1 = (id) => call("F1Service/SendActionToF1", "miravolt_api.SendActionToF1Command", { ActionID: id }, "google.protobuf.Empty");
  assert.equal((await f1(2)).status, "0");
  assert.equal((await f1(999)).status, "5");
  const get = (path) =>
    call("DocumentService/GetDocumentFromBlobPath", "miravolt_api.GetDocumentFromBlobPathCommand", { FullPath: path }, "miravolt_api.Document");
  assert.equal((await get("/Plans/pump-manual.pdf")).value.DocumentID, 1);
  assert.equal((await get("/Plans/none.pdf")).status, "5");
});
