// Import jobs: the demo jobs of the five import types as GetJobState reports them, and their
// deletions, each of its own type.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const type = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, requestType, request, responseType) {
  const reply = await grpcWebCall(fixture.server.base, path, toBinary(type(requestType), fromJson(type(requestType), request, { registry })), fixture.auth);
  return { messages: reply.messages.map((m) => toJson(type(responseType), fromBinary(type(responseType), m), { registry })) };
}

const IMPORT_TYPES = ["JobType_CsvImport", "JobType_GeoPackageImport", "JobType_GeoUpdate", "JobType_RetireAssets", "JobType_ImportDocuments"];
const imports = async () =>
  (await call("/miravolt_api.JobsService/GetJobState", "GetJobStateQuery", { jobTypes: IMPORT_TYPES }, "GetJobStateResponse")).messages[0].states ?? [];

test("the demo import jobs carry their file names, titles, last updates, statuses and errors", async () => {
  await fixture.server.control("POST", "import_jobs");
  const states = await imports();
  assert.deepEqual(new Set(states.map((s) => s.jobKey.jobType)), new Set(IMPORT_TYPES));
  const byId = Object.fromEntries(states.map((s) => [s.jobKey.jobId, s]));
  assert.equal(byId["csv-42"].creationDetails.csvImport.userFilename, "assets.csv");
  assert.equal(byId["csv-42"].progress.lastUpdated, "2024-03-05T09:05:00Z");
  assert.match(byId["csv-42"].result.error.error, /Use the 'Output to CSV' task to see the errors/);
  assert.doesNotMatch(byId["retire-9"].result.error.error, /Output to CSV/);
  assert.equal(byId["gpkg-7"].creationDetails.geopackageImport.userFilename, "network.gpkg");
  assert.deepEqual(
    ["gpkg-7", "geo-8", "retire-9", "docs-10"].map((id) => byId[id].progress.status),
    ["JobStatus_Paused", "JobStatus_Queued", "JobStatus_Invalid", "JobStatus_SyncPending"],
  );
});

test("each import is deleted by its own call, and only a job of that call's type", async () => {
  await fixture.server.control("POST", "import_jobs");
  const deletions = [
    ["CsvImportService/DeleteCsvImport", "DeleteCsvImportCommand", "csv-43"],
    ["GeoPackageImportService/DeleteGeoPackageImport", "DeleteGeoPackageImportCommand", "gpkg-7"],
    ["GeoPackageImportService/DeleteGeoUpdate", "DeleteGeoUpdateCommand", "geo-8"],
    ["AssetService/DeleteRetireAssetsImport", "DeleteRetireAssetsCommand", "retire-9"],
    ["DocumentService/DeleteImportDocument", "DeleteImportDocumentCommand", "docs-10"],
  ];
  const remove = (method, request, id) =>
    grpcWebCall(fixture.server.base, `/miravolt_api.${method}`, toBinary(type(request), fromJson(type(request), { JobID: id }, { registry })), fixture.auth);
  const wrongType = await remove("CsvImportService/DeleteCsvImport", "DeleteCsvImportCommand", "gpkg-7");
  assert.equal(wrongType.trailers["grpc-status"], "5", "a GeoPackage job is no CSV import");
  for (const [method, request, id] of deletions) {
    const reply = await remove(method, request, id);
    assert.equal(reply.trailers["grpc-status"], "0", method);
  }
  assert.deepEqual((await imports()).map((s) => s.jobKey.jobId).sort(), ["csv-42", "csv-44"]);
});
