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
  const requestSchema = typeof type === "string" ? message(type) : type;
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

test("a new action may be completed, its completion then reversed, and it may be completed again", async () => {
  const Int32Value = registry.getMessage("google.protobuf.Int32Value");
  const created = await send("AssetService/CreateActionForAsset", "CreateActionForAssetCommand", {
    AssetObjectKey: { objectType: objectType("ObjectType_Asset"), keyValue: { case: "int32Value", value: 3 } },
    StdActionID: 21,
  });
  assert.equal(created.trailers["grpc-status"], "0", created.trailers["grpc-message"]);
  const id = fromBinary(Int32Value, created.messages[0]).value;
  const flags = async () => {
    const answer = await send("ActionService/GetAction", Int32Value, { value: id });
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    const action = fromBinary(message("ActionEntity"), answer.messages[0]);
    return {
      complete: action.CanComplete,
      reverse: action.CanReverseCompletion,
      repeatable: action.Record.Repeatable,
      locked: action.lock !== undefined,
      completion: [action.CompletionDate?.value?.seconds, action.CompletionNotes, action.Record.CompletedBy],
    };
  };
  const open = { complete: true, reverse: false, repeatable: false, locked: false, completion: [undefined, undefined, undefined] };
  assert.deepEqual(await flags(), open);
  // The server proposes a completion date.
  const details = await send("ActionService/GetActionCompletionDetails", "GetActionCompletionDetailsRequest", { ActionID: id });
  const proposed = fromBinary(message("GetActionCompletionDetailsResponse"), details.messages[0]);
  assert.ok(proposed.Command.CompletionOptions.CompletionDate.seconds > 0n);
  const completed = await send("ActionService/CompleteAction", "CompleteActionCommand", {
    CompletionOptions: {
      ActionID: id,
      MarkAsCompleted: true,
      CompletionDate: { seconds: 1766000000n },
      CompletionNotes: "Bearings replaced",
      CompletedBy: "DREYES",
    },
  });
  assert.equal(completed.trailers["grpc-status"], "0", completed.trailers["grpc-message"]);
  // The action's record keeps what the completion said.
  assert.deepEqual(await flags(), {
    complete: false, reverse: true, repeatable: false, locked: true, completion: [1766000000n, "Bearings replaced", "DREYES"],
  });
  const reversed = await send("ActionService/ReverseActionCompletion", "ReverseActionCompletionCommand", { ActionID: id });
  assert.equal(reversed.trailers["grpc-status"], "0", reversed.trailers["grpc-message"]);
  // Reopened, it is no longer locked and its completion is gone.
  assert.deepEqual(await flags(), open);
});

test("a new action and a new defect read back, named in their headers after their standard items", async () => {
  const Int32Value = registry.getMessage("google.protobuf.Int32Value");
  const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });
  const asset = key("ObjectType_Asset", 3);
  const made = async (path, type, body) => {
    const answer = await send(path, type, body);
    assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
    return fromBinary(Int32Value, answer.messages[0]).value;
  };
  const action = await made("AssetService/CreateActionForAsset", "CreateActionForAssetCommand", { AssetObjectKey: asset, StdActionID: 21 });
  const defect = await made("AssetService/CreateDefectForAsset", "CreateDefectForAssetCommand", { AssetObjectKey: asset, StdDefectID: 32 });
  const read = await send("DefectService/GetDefect", Int32Value, { value: defect });
  assert.equal(read.trailers["grpc-status"], "0", read.trailers["grpc-message"]);
  const entity = fromBinary(message("DefectEntity"), read.messages[0]);
  assert.equal(entity.AssetID, 3);
  assert.equal(entity.Record.StdDefectID, 32);
  const readAction = fromBinary(message("ActionEntity"), (await send("ActionService/GetAction", Int32Value, { value: action })).messages[0]);
  assert.equal(readAction.Record.StdActionID, 21);
  const headers = await send("ViewService/GetObjectHeaders", "GetObjectHeadersQuery", {
    ObjectKeys: [
      key("ObjectType_Action", action),
      key("ObjectType_Defect", defect),
    ],
  });
  assert.equal(headers.trailers["grpc-status"], "0", headers.trailers["grpc-message"]);
  const names = fromBinary(message("FindObjectHeadersResult"), headers.messages[0]).Headers.map((h) => h.ObjectName);
  assert.equal(entity.Record.DefectDescription, "Casing crack");
  assert.deepEqual(names, ["Pump overhaul", "Casing crack"]);
});
