// Offline downloads: the job SaveQueryResultsToFileForOffline starts and its steps, the deletion
// of a download job, the counts of the five contexts a download starts from, and the error list
// of a job over REST.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const type = (name) => registry.getMessage(name.includes(".") ? name : `miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, requestType, request, responseType) {
  const reply = await grpcWebCall(fixture.server.base, path, toBinary(type(requestType), fromJson(type(requestType), request, { registry })), fixture.auth);
  return {
    status: reply.trailers["grpc-status"],
    messages: reply.messages.map((m) => toJson(type(responseType), fromBinary(type(responseType), m), { registry })),
  };
}

const save = (command) =>
  call("/miravolt_api.OfflineDataService/SaveQueryResultsToFileForOffline", "DownloadOfflineViewDataCommand", command, "DownloadOfflineViewDataResult");
const downloads = () =>
  call("/miravolt_api.JobsService/GetJobState", "GetJobStateQuery", { jobTypes: ["JobType_DownloadOfflineData"] }, "GetJobStateResponse");

test("a download job holds its command and creator, works for three polls and then waits for the client", async () => {
  const saved = await save({ Context: "Assets", ViewFilterID: 0 });
  assert.equal(saved.status, "0");
  const { jobKey } = saved.messages[0];
  assert.equal(jobKey.jobType, "JobType_DownloadOfflineData");
  const seen = [];
  for (let i = 0; i < 5; ++i) {
    const [state] = (await downloads()).messages[0].states;
    seen.push([state.progress.status, state.progress.workDone ?? 0, state.progress.statusDescription]);
    assert.equal(state.creationDetails.downloadOfflineDataCommand.Context, "Assets");
    assert.ok(state.creationDetails.createdBy);
    assert.ok(Date.parse(state.creationDetails.created) > 0);
  }
  assert.deepEqual(seen.map((s) => s[0]), ["JobStatus_Processing", "JobStatus_Processing", "JobStatus_Processing", "JobStatus_SyncPending", "JobStatus_SyncPending"]);
  assert.deepEqual(seen.map((s) => s[1]), [0.25, 0.5, 0.75, 1, 1]);
  assert.equal(seen[3][2], "Download Completed");
});

test("a download job can be deleted once; an unknown one is not found", async () => {
  const { jobKey } = (await save({ Context: "Defects" })).messages[0];
  const remove = (id) => call("/miravolt_api.OfflineDataService/DeleteDownloadOfflineLongProcess", "OfflineJobIDCommand", { JobID: id }, "google.protobuf.Empty");
  assert.equal((await remove(jobKey.jobId)).status, "0");
  assert.deepEqual((await downloads()).messages[0].states ?? [], []);
  assert.equal((await remove(jobKey.jobId)).status, "5");
});

test("the five contexts of a download count their records", async () => {
  const counts = {};
  for (const context of ["Assets", "Actions", "Defects", "Requests", "Asset Inspections"]) {
    const found = await call("/miravolt_api.ViewService/Find", "FindQuery", { Context: context }, "FindResult");
    assert.equal(found.status, "0", context);
    counts[context] = found.messages[0].RecordSet.totalCount;
  }
  for (const [context, count] of Object.entries(counts)) assert.ok(count > 0, `${context} counts ${count}`);
  assert.equal(counts.Defects, 2);
  assert.equal(counts.Requests, 1);
  await fixture.server.control("PATCH", "settings", { findTotalCounts: { Assets: 181 } });
  const large = await call("/miravolt_api.ViewService/Find", "FindQuery", { Context: "Assets" }, "FindResult");
  assert.equal(large.messages[0].RecordSet.totalCount, 181);
});

test("a job's error list is CSV text for the API token; an unknown job is 404 Not Found", async () => {
  const { jobKey } = (await save({ Context: "Assets" })).messages[0];
  const post = (id, headers = fixture.auth) =>
    fetch(`${fixture.server.base}/api/import/download/error_csv/${id}`, { method: "POST", headers: { ...headers, accept: "text/csv" } });
  const found = await post(jobKey.jobId);
  assert.equal(found.status, 200);
  assert.match(found.headers.get("content-type"), /^text\/csv/);
  assert.match(await found.text(), /^Row,Object,Error\r\n1,Asset 9,/);
  const missing = await post("no-such-job");
  assert.equal(missing.status, 404);
  assert.equal(missing.statusText, "Not Found");
  assert.equal((await post(jobKey.jobId, {})).status, 401);
  const journal = await fixture.server.control("GET", "journal");
  assert.ok(journal.calls.some((c) => c.method === `POST /api/import/download/error_csv/${jobKey.jobId}`));
});
