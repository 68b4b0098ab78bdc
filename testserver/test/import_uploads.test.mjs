// The uploads that start import jobs: the CSV reader, a CSV of assets with good and bad rows,
// the retire-assets and GeoPackage endpoints and the token check.
import assert from "node:assert/strict";
import { test } from "node:test";
import { parseCsv } from "../lib/import_upload_handlers.mjs";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";

const registry = schema();
const type = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

const upload = (path, filename, text, contentType, headers = fixture.auth) => {
  const form = new FormData();
  form.append("file", new Blob([text], { type: contentType }), filename);
  return fetch(`${fixture.server.base}${path}`, { method: "POST", body: form, headers: { ...headers, accept: "application/json" } });
};

async function jobState(jobId) {
  const request = { jobTypes: ["JobType_CsvImport", "JobType_GeoPackageImport", "JobType_RetireAssets"] };
  const reply = await grpcWebCall(fixture.server.base, "/miravolt_api.JobsService/GetJobState",
    toBinary(type("GetJobStateQuery"), fromJson(type("GetJobStateQuery"), request, { registry })), fixture.auth);
  const states = toJson(type("GetJobStateResponse"), fromBinary(type("GetJobStateResponse"), reply.messages[0]), { registry }).states ?? [];
  return states.find((s) => s.jobKey.jobId === jobId);
}

test("the CSV reader keeps quoted commas, quotes and line breaks, and ends records at CRLF or LF", () => {
  const cases = [
    ["a,b\r\n1,2\r\n", [["a", "b"], ["1", "2"]]],
    ['x,"y, z"\n"say ""hi""","two\r\nlines"', [["x", "y, z"], ['say "hi"', "two\r\nlines"]]],
    ["one,\r\n,\r\n", [["one", ""], ["", ""]]],
  ];
  for (const [text, rows] of cases) assert.deepEqual(parseCsv(text), rows, JSON.stringify(text));
});

test("an asset CSV updates the rows naming demo assets and lists the others as the job's errors", async () => {
  const csv = 'AssetID,AssetDescription\r\n2,"Pump Station North, renewed"\r\n999,Nowhere\r\n3,Inlet Pump One\r\n';
  const res = await upload("/api/import/add/Asset", "assets.csv", csv, "text/csv");
  assert.equal(res.status, 200);
  const jobId = await res.json();
  assert.equal(typeof jobId, "string");
  await jobState(jobId); // processing
  const ended = await jobState(jobId);
  assert.equal(ended.progress.status, "JobStatus_CompletedWithError");
  assert.match(ended.result.error.error, /Use the 'Output to CSV' task to see the errors/);
  assert.equal(ended.creationDetails.csvImport.userFilename, "assets.csv");
  const errors = await fetch(`${fixture.server.base}/api/import/download/error_csv/${jobId}`, { method: "POST", headers: fixture.auth });
  assert.equal(await errors.text(), "Row,AssetID,AssetDescription,Error\r\n2,999,Nowhere,no asset 999\r\n");
  const uploads = await fixture.server.control("GET", "import_uploads");
  assert.deepEqual(uploads.uploads.map((u) => [u.field, u.filename, u.contentType]), [["file", "assets.csv", "text/csv"]]);
});

test("retire assets and GeoPackages make jobs of their own; a missing token is refused", async () => {
  const retire = await (await upload("/api/assets/retire_assets", "retire.csv", "AssetID\r\n3\r\n", "text/csv")).json();
  assert.equal((await jobState(retire)).jobKey.jobType, "JobType_RetireAssets");
  const gpkg = await (await upload("/api/geo/add_geo_package", "network.gpkg", "SQLite format 3\0", "application/geopackage+sqlite3")).json();
  const state = await jobState(gpkg);
  assert.deepEqual([state.jobKey.jobType, state.progress.status], ["JobType_GeoPackageImport", "JobStatus_Paused"]);
  const refused = await upload("/api/import/add/Asset", "assets.csv", "AssetID\r\n", "text/csv", {});
  assert.equal(refused.status, 401);
});
