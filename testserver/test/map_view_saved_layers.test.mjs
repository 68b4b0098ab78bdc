// Map view 7's layers as UpdateMapView saved them are what GetMapView answers next.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, type, body) {
  const schemaOf = type ? message(type) : Int32ValueSchema;
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, create(schemaOf, body)), fixture.auth);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

const readWaterNetwork = async () => fromBinary(message("MapViewEntity"), await call("MapViewService/GetMapView", null, { value: 7 }));

test("saved layers of the Water network are read back, the rest of the record stays", async () => {
  const before = await readWaterNetwork();
  assert.deepEqual(before.Record.Filters.Items.map((l) => l.FilterID), [12, 40]);
  const layers = { Items: [{ FilterID: 12, CanSelectItems: true, MinZoomLevel: 10, MaxZoomLevel: 21 }, { FilterID: 21, MinZoomLevel: 6, MaxZoomLevel: 21, Order: 1 }] };
  const result = fromBinary(
    message("ChangeSetResult"),
    await call("MapViewService/UpdateMapView", "MapViewRecordChangeSet", { MapViewID: 7, Changes: ["Filters"], Updated: { Filters: layers } }),
  );
  assert.equal(result.Accepted, true);
  const after = await readWaterNetwork();
  assert.deepEqual(after.Record.Filters.Items.map((l) => l.FilterID), [12, 21]);
  assert.deepEqual(after.xFilters.map((l) => l.FilterID), [12, 21]);
  assert.equal(after.Record.Name, "Water network");
  assert.equal(after.Record.DefaultZoomLevel, 16);
});
