// The user preferences of ProfileService: per user, replaced by key, restored by reset.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { create, fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const Query = registry.getMessage("miravolt_api.GetUserPreferencesQuery");
const Result = registry.getMessage("miravolt_api.GetUserPreferencesResult");
const Update = registry.getMessage("miravolt_api.UpdateUserPreferencesCommand");

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

const auth = async (username) => ({ authorization: `Bearer ${await server.token(username)}` });

async function read(headers, query = {}) {
  const reply = await grpcWebCall(
    server.base,
    "/miravolt_api.ProfileService/GetUserPreferences",
    toBinary(Query, fromJson(Query, query)),
    headers,
  );
  assert.equal(reply.trailers["grpc-status"], "0");
  return toJson(Result, fromBinary(Result, reply.messages[0] ?? new Uint8Array())).Preferences ?? [];
}

async function update(headers, preferences) {
  const reply = await grpcWebCall(
    server.base,
    "/miravolt_api.ProfileService/UpdateUserPreferences",
    toBinary(Update, fromJson(Update, { Preferences: preferences })),
    headers,
  );
  assert.equal(reply.trailers["grpc-status"], "0");
}

test("the demo user starts with the saved action sort order and financial tool entries; the contractor with nothing", async () => {
  const demo = await read(await auth());
  assert.deepEqual(demo.map((p) => p.Key), ["SortParameters(Actions)", "PostValParameters", "PostTrans", "BatchValuation1"]);
  assert.deepEqual(JSON.parse(demo[0].Value), { context: "Actions", column: "Description", ascending: true });
  assert.deepEqual(await read(await auth("contractor@harbourside.test")), []);
});

test("an update replaces by key for its user only, keys and prefixes select, reset restores", async () => {
  const demo = await auth();
  await update(demo, [
    { Key: "SortParameters(Actions)", Value: "{}" },
    { Key: "SortParameters(Assets)", Value: "[]" },
    { Key: "Assets", Value: "7" },
  ]);
  assert.deepEqual((await read(demo)).map((p) => [p.Key, p.Value]), [
    ["SortParameters(Actions)", "{}"],
    ["PostValParameters", "1/07/2023; 30/06/2024; 12; 2; 40; 0"],
    ["PostTrans", "12"],
    ["BatchValuation1", "30"],
    ["SortParameters(Assets)", "[]"],
    ["Assets", "7"],
  ]);
  assert.deepEqual((await read(demo, { Keys: ["Assets"] })).map((p) => p.Key), ["Assets"]);
  assert.deepEqual((await read(demo, { Prefix: "SortParameters(" })).length, 2);
  assert.deepEqual(await read(await auth("contractor@harbourside.test")), []);
  await server.control("POST", "reset");
  assert.deepEqual((await read(demo, { Keys: ["SortParameters(Actions)"] })).map((p) => p.Value), [
    JSON.stringify({ context: "Actions", column: "Description", ascending: true }),
  ]);
  assert.equal((await read(demo)).length, 4);
});

// The demo user's recent items name each object as the object itself is named (Recent Items
// opened "Replace seals" as action 1, "Quarterly pump service").
test("the starting recent items carry their objects' own names", async () => {
  const demo = await auth("demo@harbourside.test");
  const History = registry.getMessage("miravolt_api.GetHistoryItemsQuery");
  const HistoryResult = registry.getMessage("miravolt_api.GetHistoryItemsResult");
  const reply = await grpcWebCall(
    server.base,
    "/miravolt_api.ProfileService/GetHistoryItems",
    toBinary(History, fromJson(History, { RecentlyViewed: true })),
    demo,
  );
  assert.equal(reply.trailers["grpc-status"], "0");
  const items = toJson(HistoryResult, fromBinary(HistoryResult, reply.messages[0])).Items ?? [];
  const named = (objectType, id) => items.find((i) => i.Link.ObjectKey.objectType === objectType && i.Link.ObjectKey.int32Value === id)?.Link.LinkDescription;
  assert.equal(named("ObjectType_Action", 1), "Quarterly pump service");
  assert.equal(named("ObjectType_Asset", 3), "Inlet Pump 1");
});
