// Scripted jobs, jobOnSave, document links and the streamed offline copy of a download job.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const type = (name) => registry.getMessage(`miravolt_api.${name}`);
const GetJobStateQuery = type("GetJobStateQuery");
const GetJobStateResponse = type("GetJobStateResponse");
const Chunk = type("DownloadOfflineStreamDataResult");

const fixture = resetServerEachTest(["--assets", "1200"]);

async function call(path, requestType, request, responseType) {
  const reply = await grpcWebCall(fixture.server.base, path, toBinary(requestType, fromJson(requestType, request, { registry })), fixture.auth);
  const status = reply.trailers["grpc-status"];
  return {
    status,
    message: reply.trailers["grpc-message"],
    messages: reply.messages.map((m) => toJson(responseType, fromBinary(responseType, m), { registry })),
  };
}

const jobState = (query) => call("/miravolt_api.JobsService/GetJobState", GetJobStateQuery, query, GetJobStateResponse);
const statuses = (answer) => answer.messages[0].states?.map((s) => [s.jobKey.jobId, s.progress.status]) ?? [];

test("a scripted job moves one step per answer and stays at its last; unknown keys are left out", async () => {
  const { jobKey } = await fixture.server.control("POST", "jobs", {
    jobType: "JobType_IssueWorkOrder",
    title: "Issue work order",
    steps: [
      { status: "JobStatus_Processing", workDone: 0.25 },
      { status: "JobStatus_Completed", workDone: 1, result: { error: { error: "Asset is locked" } } },
    ],
  });
  const ask = { jobKeys: [jobKey, { jobId: "missing", jobType: "JobType_IssueWorkOrder" }] };
  const first = await jobState(ask);
  assert.deepEqual(statuses(first), [[jobKey.jobId, "JobStatus_Processing"]]);
  assert.equal(first.messages[0].states[0].progress.workDone, 0.25);
  assert.equal(first.messages[0].states[0].progress.title, "Issue work order");
  // Issued by e-mail with the two documents of asset 3.
  const details = first.messages[0].states[0].creationDetails.issueWorkOrder;
  assert.equal(details.IssueBy, "IssueBy_ElectronicMail");
  assert.deepEqual(details.RelatedDocuments.map((d) => d.DocumentID), [1, 2]);
  for (let i = 0; i < 2; ++i) {
    const later = await jobState({ jobTypes: ["JobType_IssueWorkOrder"] });
    assert.deepEqual(statuses(later), [[jobKey.jobId, "JobStatus_Completed"]]);
    assert.equal(later.messages[0].states[0].result.error.error, "Asset is locked");
  }
});

test("with jobOnSave an asset's save answers a job on the asset, and the job completes", async () => {
  await fixture.server.control("PATCH", "settings", { jobOnSave: true });
  const ChangeSet = type("AssetRecordChangeSet");
  const Result = type("ChangeSetResult");
  const saved = await call(
    "/miravolt_api.AssetService/UpdateAsset",
    ChangeSet,
    { AssetID: 3, Changes: ["AssetDescription"], Updated: { AssetDescription: "Inlet Pump 1 (rebuilt)" } },
    Result,
  );
  assert.equal(saved.status, "0");
  const jobKey = saved.messages[0].JobKey;
  assert.ok(jobKey?.jobId);
  const first = await jobState({ jobKeys: [jobKey] });
  assert.deepEqual(first.messages[0].states[0].creationDetails.recordKey, { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 } });
  assert.deepEqual(statuses(await jobState({ jobKeys: [jobKey] })), [[jobKey.jobId, "JobStatus_Completed"]]);
});

test("GenerateDocumentLink answers a link that expires when asked, and NOT_FOUND for another document", async () => {
  const Command = type("GenerateDocumentLinkCommand");
  const Link = type("GenerateDocumentLinkResult");
  const path = "/miravolt_api.DocumentService/GenerateDocumentLink";
  const expiry = "2030-01-31T00:00:00Z";
  const link = await call(path, Command, { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 }, DocumentID: 2, ExpiryDate: expiry }, Link);
  assert.equal(link.messages[0].LinkExpireTime, expiry);
  assert.match(link.messages[0].Link, /\/documents\/2\?expires=/);
  const missing = await call(path, Command, { ObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 }, DocumentID: 9 }, Link);
  assert.equal(missing.status, "5");
});

test("a download job streams every kind of chunk, headers and entities split by offlineChunkSize", async () => {
  const { jobKey } = await fixture.server.control("POST", "jobs", { jobType: "JobType_DownloadOfflineData", steps: [{ status: "JobStatus_SyncPending" }] });
  const Command = type("OfflineJobIDCommand");
  const streamed = await call("/miravolt_api.OfflineDataService/GetDownloadedData", Command, { JobID: jobKey.jobId }, Chunk);
  assert.equal(streamed.status, "0", streamed.message);
  const kinds = streamed.messages.map((m) => Object.keys(m)[0]);
  const expected = [
    "ListAssetTypeEntityStreamData", "ListFiltersStreamData", "FunctionListHeadersStream", "OrgUnitListHeaders",
    "LocationListHeaders", "ActionCategoryListHeaders", "ObjectHeaderList", "ResourceListHeaders", "CodeListsResult",
    "AttributeSetFieldNamesList", "ListAttributeSetData", "ContractorListData", "MasterActionListData",
    "ViewListFindResultData", "MapData", "MapObjectsResultData", "ListAssetsEntityData", "ListActionsEntityData",
    "ListDefectsEntityData", "ListRequestsEntityData", "ListAllEnumerationTypeSetData",
  ];
  assert.deepEqual([...new Set(kinds)], expected);
  // 8 demo assets and 1200 generated ones: three chunks of at most 500, for headers and entities.
  const headerChunks = streamed.messages.filter((m) => m.ObjectHeaderList).map((m) => m.ObjectHeaderList.ObjectHeaderList.length);
  assert.deepEqual(headerChunks, [500, 500, 208]);
  assert.deepEqual(streamed.messages.filter((m) => m.ListAssetsEntityData).map((m) => m.ListAssetsEntityData.ListAssetsEntityData.length), [500, 500, 208]);
  // Map view 7 in two chunks, one layer each.
  const map = streamed.messages.filter((m) => m.MapObjectsResultData).map((m) => m.MapObjectsResultData);
  assert.deepEqual(map.map((m) => [m.filterOrMapViewID, m.MapObjectsData.MapObjectsRecordSet.Objects.length]), [[7, 2], [7, 2]]);
  // Asset 3 carries its related lists and documents.
  const asset3 = streamed.messages.flatMap((m) => m.ListAssetsEntityData?.ListAssetsEntityData ?? []).find((a) => a.AssetID === 3);
  assert.equal(asset3.Record.AssetDescription, "Inlet Pump 1");
  assert.deepEqual(asset3.relatedActionListFindResult.RecordSet.rows.map((r) => r.columns[0].objectKeyValue.int32Value), [1, 2, 3]);
  assert.equal(asset3.documentListResult.documents.length, 2);
  const pumps = streamed.messages[0].ListAssetTypeEntityStreamData.AssetTypeEntityData.find((t) => t.TypeID === 3);
  assert.equal(pumps.stdActionListFindResult.RecordSet.rows.length, 1);
  // Each standard list is titled as the online list is: its pickers show __TITLE.
  for (const list of ["stdActionListFindResult", "stdDefectListFindResult", "stdInspectionListFindResult"]) {
    const { columns, rows } = pumps[list].RecordSet;
    const title = columns.find((c) => c.alias === "__TITLE");
    assert.ok(title, list);
    assert.ok(rows[0].columns[title.index].stringValue, list);
  }
  const defectTitle = pumps.stdDefectListFindResult.RecordSet.columns.find((c) => c.alias === "__TITLE").index;
  assert.equal(pumps.stdDefectListFindResult.RecordSet.rows[0].columns[defectTitle].stringValue, "Leak");

  await fixture.server.control("PATCH", "settings", { offlineChunkSize: 5000 });
  const whole = await call("/miravolt_api.OfflineDataService/GetDownloadedData", Command, { JobID: jobKey.jobId }, Chunk);
  assert.equal(whole.messages.filter((m) => m.ObjectHeaderList).length, 1);

  const other = await call("/miravolt_api.OfflineDataService/GetDownloadedData", Command, { JobID: "no-such-job" }, Chunk);
  assert.equal(other.status, "5");
});

test("a stream error after five chunks cuts the copy", async () => {
  const { jobKey } = await fixture.server.control("POST", "jobs", { jobType: "JobType_DownloadOfflineData", steps: [{ status: "JobStatus_SyncPending" }] });
  await fixture.server.control("POST", "faults", { method: "OfflineDataService/GetDownloadedData", kind: "streamError", after: 5, code: "unavailable", message: "connection reset" });
  const cut = await call("/miravolt_api.OfflineDataService/GetDownloadedData", type("OfflineJobIDCommand"), { JobID: jobKey.jobId }, Chunk);
  assert.equal(cut.messages.length, 5);
  assert.equal(cut.status, "14");
});

test("the offline copy reads into the loaded schema without dropping a field", async () => {
  // Guards the copy's field names: the server itself reads its answers leniently.
  const { DemoOrganisation } = await import("../lib/demo.mjs");
  const { handlers } = await import("../lib/handlers.mjs");
  const { offlineCopy } = await import("../lib/job_handlers.mjs");
  const ctx = { demo: new DemoOrganisation({ generatedAssets: 3 }), address: "http://127.0.0.1:1" };
  for (const chunk of offlineCopy(ctx, handlers)) assert.doesNotThrow(() => fromJson(Chunk, chunk, { registry }), Object.keys(chunk)[0]);
});
