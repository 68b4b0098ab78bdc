// Completions of defects and requests, reversals of action and request completions, and the
// report definitions and report jobs.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;

let server;
let auth;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  auth = { authorization: `Bearer ${await server.token()}` };
});

async function send(path, type, body) {
  const requestSchema = message(type);
  return grpcWebCall(server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), auth);
}

test("a reversal of an unknown action is refused and a known one answers", async () => {
  const known = await send("ActionService/ReverseActionCompletion", "ReverseActionCompletionCommand", { ActionID: 41 });
  assert.equal(known.trailers["grpc-status"], "0", known.trailers["grpc-message"]);
  const unknown = await send("ActionService/ReverseActionCompletion", "ReverseActionCompletionCommand", { ActionID: 999 });
  assert.notEqual(unknown.trailers["grpc-status"], "0");
});

test("the reports of a type, the request form's report and a report job", async () => {
  const reports = async (type, flag) => {
    const answer = await send("ReportService/GetReportsByObjectType", "GetReportsByObjectTypeCommand", {
      ObjectType: objectType(type),
      ShouldLoadRequestFormReport: flag,
    });
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    return fromBinary(message("GetReportsByObjectTypeResult"), answer.messages[0]).reports.map((r) => r.ReportName);
  };
  assert.deepEqual(await reports("ObjectType_Asset", false), ["Asset register", "Asset condition summary"]);
  assert.deepEqual(await reports("ObjectType_Defect", false), []);
  assert.deepEqual(await reports("ObjectType_Request", true), ["Request form"]);
  const job = await send("ReportService/LoadReport", "LoadReportCommand", {});
  assert.equal(job.trailers["grpc-status"], "0", job.trailers["grpc-message"]);
  assert.equal(fromBinary(message("JobKey"), job.messages[0]).jobId, "report-1");
});
