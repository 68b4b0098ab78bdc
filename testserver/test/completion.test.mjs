// Completions of defects and requests, reversals of action and request completions, and the
// report definitions and report jobs.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const jobStatus = (name) => registry.getEnum("miravolt_api.JobStatus").values.find((v) => v.name === name).number;
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;

const fixture = resetServerEachTest();

async function send(path, type, body) {
  const requestSchema = message(type);
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, create(requestSchema, body)), fixture.auth);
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

test("a report job ends with the report's data, or with an error for an unknown definition", async () => {
  const load = async (definition) => {
    const answer = await send("ReportService/LoadReport", "LoadReportCommand", {
      ObjectKey: { objectType: objectType("ObjectType_Action"), int32Value: 2 },
      ReportDefinition: definition,
    });
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    return fromBinary(message("JobKey"), answer.messages[0]);
  };
  const states = async (key) => {
    const answer = await send("JobsService/GetJobState", "GetJobStateQuery", { jobKeys: [key] });
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    return fromBinary(message("GetJobStateResponse"), answer.messages[0]).states;
  };
  const good = await load("work-order");
  assert.equal((await states(good))[0].progress.status, jobStatus("JobStatus_Processing"));
  const [done] = await states(good);
  assert.equal(done.progress.status, jobStatus("JobStatus_Completed"));
  const data = done.creationDetails.command.value.ReportDataResultData;
  assert.equal(done.creationDetails.command.case, "loadReportCommand");
  assert.equal(data.ReportName, "Work order");
  assert.match(data.PbiEmbededToken, /^fixture-embed-token-/);
  assert.equal(new URL(data.PbiEmbededUrl).host, new URL(fixture.server.base).host);

  const bad = await load("no-such-report");
  await states(bad);
  const [failed] = await states(bad);
  assert.equal(failed.progress.status, jobStatus("JobStatus_CompletedWithError"));
  assert.equal(failed.result.error.error, "Report 'no-such-report' not found");
  assert.equal(failed.creationDetails.command.value.ReportDataResultData, undefined);
});

test("the completion details of a single action, a master action, a disposal and a log-book action, and a completion job", async () => {
  const details = async (id) => {
    const answer = await send("ActionService/GetActionCompletionDetails", "GetActionCompletionDetailsRequest", { ActionID: id });
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    return fromBinary(message("GetActionCompletionDetailsResponse"), answer.messages[0]);
  };
  const single = await details(4);
  assert.deepEqual(single.Details.map((d) => d.Action.ObjectName), ["Exercise valve"]);
  const master = await details(1);
  assert.deepEqual(master.Details.map((d) => [d.Action.ObjectName, d.IsRepeatable]), [["Quarterly pump service", false], ["Replace mechanical seals", true], ["Vibration check", false]]);
  const disposal = await details(43);
  const process = disposal.Details[0].completionProcess.value;
  assert.equal(process.MeasurementAfterDisposal.numerator, process.CurrentMeasurement.numerator);
  assert.equal((await details(44)).Details[0].completionProcess.case, "LogBookProcess");

  const completed = await send("ActionService/CompleteAction", "CompleteActionCommand", { CompletionOptions: single.Command.CompletionOptions });
  assert.equal(completed.trailers["grpc-status"], "0", completed.trailers["grpc-message"]);
  assert.equal(fromBinary(message("CompleteActionResult"), completed.messages[0]).jobKey.jobId, "complete-1");
});
