// The list pages of ViewService: the register's asset view, the saved filter 7, and
// RunSQLForQuery paging the assets.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const FindQuery = registry.getMessage("miravolt_api.FindQuery");
const RunSQLRequest = registry.getMessage("miravolt_api.RunSQLRequest");
const FindResult = registry.getMessage("miravolt_api.FindResult");

let server;
before(async () => {
  server = await startServer(["--assets", "7000"]);
});
after(() => server.stop());

async function call(method, type, request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const reply = await grpcWebCall(server.base, `/miravolt_api.ViewService/${method}`, toBinary(type, fromJson(type, request)), headers);
  const status = reply.trailers["grpc-status"];
  return status === "0" ? { set: toJson(FindResult, fromBinary(FindResult, reply.messages[0])).RecordSet } : { status };
}

// The cells of `row` by the aliases of `set`'s columns.
const cells = (set, row) => Object.fromEntries(set.columns.map((c) => [c.alias, row.columns[c.index]]));

test("the asset view shows the register's columns: names and code-list texts, not keys", async () => {
  const { set } = await call("Find", FindQuery, { Context: "Assets" });
  assert.deepEqual(
    set.columns.slice(3).map((c) => [c.alias, c.caption]),
    [
      ["AssetID", "Asset ID"],
      ["AssetDescription", "Description"],
      ["BusinessID", "Business ID"],
      ["AssetType", "Type"],
      ["Department", "Department"],
      ["Status", "Status"],
      ["Condition", "Condition"],
    ],
  );
  assert.ok(set.columns.every((c, i) => c.index === i));
  const pump = cells(set, set.rows.find((row) => row.columns[0].objectKeyValue.int32Value === 3));
  assert.equal(pump.AssetID.int32Value, 3);
  assert.deepEqual(
    ["AssetDescription", "BusinessID", "AssetType", "Department", "Status", "Condition"].map((a) => pump[a].stringValue),
    ["Inlet Pump 1", "WTP-01-PS-N-P1", "Pump", "Water Services", "Existing", "Good"],
  );
  const valve = cells(set, set.rows.find((row) => row.columns[0].objectKeyValue.int32Value === 5));
  assert.deepEqual([valve.Status.stringValue, valve.Condition.stringValue], ["Proposed", "Fair"]);
  // An asset without a condition shows an empty text.
  const plant = cells(set, set.rows.find((row) => row.columns[0].objectKeyValue.int32Value === 1));
  assert.equal(plant.Condition.stringValue ?? "", "");
});

test("the saved filter 7 lists the assets whose description names a pump, keyed by object keys", async () => {
  const { set } = await call("Find", FindQuery, { FilterID: 7 });
  assert.ok(set.rows.length > 0);
  assert.ok(set.rows.every((row) => /pump/i.test(cells(set, row).AssetDescription.stringValue)));
  assert.equal(set.rows[0].columns[0].objectKeyValue.objectType, "ObjectType_Asset");
  assert.equal(set.contextDescriptor.ResultObjectType, "ObjectType_Asset");
});

test("the saved view 12 lists the pumps rated poor", async () => {
  const { set } = await call("Find", FindQuery, { FilterID: 12, WithoutDefaultCriteria: true });
  assert.deepEqual(set.rows.map((row) => cells(set, row).AssetDescription.stringValue), ["Inlet Pump 2"]);
  assert.equal(set.contextDescriptor.ResultObjectType, "ObjectType_Asset");
});

test("RunSQLForQuery pages a select statement by 3000 and refuses anything else", async () => {
  const first = await call("RunSQLForQuery", RunSQLRequest, { Sql: "  select * from assets " });
  const second = await call("RunSQLForQuery", RunSQLRequest, { Sql: "SELECT 1", PageNo: 2 });
  assert.equal(first.set.rows.length, 3000);
  assert.equal(second.set.rows.length, 3000);
  assert.ok(first.set.count > 6000);
  assert.notEqual(first.set.rows[0].columns[0].objectKeyValue.int32Value, second.set.rows[0].columns[0].objectKeyValue.int32Value);
  assert.equal((await call("RunSQLForQuery", RunSQLRequest, { Sql: "delete from assets" })).status, "3");
});
