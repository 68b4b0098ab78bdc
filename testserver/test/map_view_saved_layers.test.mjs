// Map view 7's layers as UpdateMapView saved them are what GetMapView answers next.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary, toJson } from "@bufbuild/protobuf";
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

const mapViewType = registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === "ObjectType_MapView").number;

test("a map view's header names it, after a rename by its saved name", async () => {
  const headers = async () =>
    fromBinary(
      message("FindObjectHeadersResult"),
      await call("ViewService/GetObjectHeaders", "GetObjectHeadersQuery", {
        ObjectKeys: [7, 99].map((id) => ({ objectType: mapViewType, keyValue: { case: "int32Value", value: id } })),
      }),
    ).Headers.map((h) => [h.ObjectKey.keyValue.value, h.ObjectName]);
  assert.deepEqual(await headers(), [[7, "Water network"]]);
  await call("MapViewService/UpdateMapView", "MapViewRecordChangeSet", { MapViewID: 7, Changes: ["Name"], Updated: { Name: "Mains" } });
  assert.deepEqual(await headers(), [[7, "Mains"]]);
});

test("with moreMapViews the list of map views starts with 5 and 12, which read and draw like 7", async () => {
  const list = async () =>
    toJson(
      message("ListFiltersResult"),
      fromBinary(message("ListFiltersResult"), await call("ViewService/ListFilters", "ListFiltersQuery", { Context: "MapViews" })),
    ).Filters.map((f) => f.MapViewID);
  assert.deepEqual(await list(), [7, 8]);
  await fixture.server.control("PATCH", "settings", { moreMapViews: true });
  assert.deepEqual(await list(), [5, 12, 7, 8]);
  const twelve = fromBinary(message("MapViewEntity"), await call("MapViewService/GetMapView", null, { value: 12 }));
  assert.equal(twelve.Record.Name, "Treatment plant");
  assert.deepEqual(twelve.Record.Filters.Items.map((l) => l.FilterID), [12, 40]);
  const objects = fromBinary(
    message("FindMapObjectsResult"),
    await call("ViewService/FindMapObjects", "FindQuery", { querySource: { case: "MapViewID", value: 12 } }),
  );
  assert.equal(objects.FilterName, "Treatment plant");
  assert.equal(objects.MapObjectsRecordSet.Objects.length, 4);
});

test("a map view made with CreateMapView is listed and read by its new id", async () => {
  const made = fromBinary(
    Int32ValueSchema,
    await call("MapViewService/CreateMapView", "MapViewRecordChangeSet", { Changes: ["Name", "Filters"], Updated: { Name: "Harbour east", Filters: {} } }),
  ).value;
  assert.ok(made >= 100);
  const listed = toJson(
    message("ListFiltersResult"),
    fromBinary(message("ListFiltersResult"), await call("ViewService/ListFilters", "ListFiltersQuery", { Context: "MapViews" })),
  ).Filters.map((f) => [f.MapViewID, f.FilterName]);
  assert.deepEqual(listed, [[7, "Water network"], [8, "Generated network"], [made, "Harbour east"]]);
  const entity = fromBinary(message("MapViewEntity"), await call("MapViewService/GetMapView", null, { value: made }));
  assert.equal(entity.Record.Name, "Harbour east");
  assert.deepEqual(entity.Record.Filters?.Items ?? [], []);
});
