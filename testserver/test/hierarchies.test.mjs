// ViewService/ListHierarchyNodes: every tree of the demo organisation, whole when it is small,
// by branch when it is large, inactive units and files only when asked for, the context each
// tree is named by, and the emptyHierarchies setting.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const Query = registry.getMessage("miravolt_api.ListHierarchyNodesQuery");
const Result = registry.getMessage("miravolt_api.FindObjectHeadersResult");

let server;
before(async () => {
  server = await startServer(["--assets", "3000"]);
});
after(() => server.stop());

async function list(request) {
  const headers = { authorization: `Bearer ${await server.token()}` };
  const reply = await grpcWebCall(
    server.base,
    "/miravolt_api.ViewService/ListHierarchyNodes",
    toBinary(Query, fromJson(Query, { IncludeChildren: true, IncludeAncestors: true, IncludeSiblings: true, ...request })),
    headers,
  );
  const status = reply.trailers["grpc-status"];
  if (status !== "0") return { status: Number(status), message: decodeURIComponent(reply.trailers["grpc-message"] ?? "") };
  const result = toJson(Result, fromBinary(Result, reply.messages[0]));
  return { names: (result.Headers ?? []).map((h) => h.ObjectName), headers: result.Headers ?? [], complete: result.XDataIsComplete ?? false };
}

const id = (objectType, int32Value) => ({ objectType, int32Value });
const path = (objectType, stringValue) => ({ objectType, stringValue });

test("the small trees are answered whole and complete, each under its context", async () => {
  const trees = [
    [id("ObjectType_AssetType", 0), "Types", ["Site", "Building", "Pump", "Pipe", "Valve"]],
    [id("ObjectType_OrganisationUnit", 2), "", ["Harbourside Council", "Water Services", "Facilities"]],
    [id("ObjectType_Location", 0), "", ["Harbourside", "Quay Road", "12 Quay Road", "Foundry Lane", "4 Foundry Lane"]],
    [id("ObjectType_Function", 0), "", ["Water supply", "Treatment", "Distribution", "Workshops"]],
    [id("ObjectType_ActionCategory", 0), "", ["Maintenance", "Inspection", "Repair"]],
    [id("ObjectType_ResourceL", 0), "Labour", ["Trades", "Fitter", "Electrician"]],
    [id("ObjectType_ResourceC", 0), "Contractor", ["Brightline Plumbing"]],
    [path("ObjectType_DocumentContainer", "/"), "", ["Plans", "Site"]],
    [path("ObjectType_User", "/"), "", ["Users", "Dana Reyes", "Sam Okafor", "Groups", "Field staff", "Office"]],
    [id("ObjectType_Hierarchy", -4), "", ["North zone", "South zone", "North reservoir"]],
  ];
  for (const [key, context, names] of trees) {
    const answer = await list({ ObjectKey: key, Context: context });
    assert.deepEqual(answer.names, names, key.objectType);
    assert.equal(answer.complete, true, key.objectType);
  }
  // Attribute sets sit in the groups -1 to -4.
  const sets = await list({ ObjectKey: id("ObjectType_AttributeSet", 0) });
  assert.deepEqual(
    sets.headers.filter((h) => (h.ParentKey.int32Value ?? 0) === 0).map((h) => h.ObjectKey.int32Value),
    [-1, -2, -3, -4],
  );
  assert.equal(sets.headers.find((h) => h.ObjectName === "Pumps").ParentKey.int32Value, -1);
});

test("a removed unit comes only with IncludeInactiveItems, files only with IncludeFiles", async () => {
  const units = await list({ ObjectKey: id("ObjectType_OrganisationUnit", 0), IncludeInactiveItems: true });
  const parks = units.headers.find((h) => h.ObjectName === "Parks");
  assert.equal(parks.Status, "Removed");
  const files = await list({ ObjectKey: path("ObjectType_DocumentContainer", "/"), IncludeFiles: true });
  assert.deepEqual(files.headers.filter((h) => h.IsFile).map((h) => h.ObjectKey.stringValue), [
    "/Plans/site-plan.pdf",
    "/Plans/Site/pump-station.dwg",
  ]);
  assert.equal(files.headers.find((h) => h.ObjectName === "Site").ParentKey.stringValue, "/Plans/");
});

test("the large asset tree is answered by branch: the node, its children, siblings and ancestors as asked", async () => {
  const branch = await list({ ObjectKey: id("ObjectType_Asset", 2), Context: "Assets" });
  assert.equal(branch.complete, false);
  assert.deepEqual(branch.names.sort(), ["Harbourside Water Treatment Plant", "Inlet Pump 1", "Inlet Pump 2", "Outlet Valve A", "Pump Station North", "Trunk Main 300mm"]);
  const alone = await list({ ObjectKey: id("ObjectType_Asset", 2), Context: "Assets", IncludeChildren: false, IncludeSiblings: false, IncludeAncestors: false });
  assert.deepEqual(alone.names, ["Pump Station North"]);
  const roots = await list({ ObjectKey: id("ObjectType_Asset", 0), Context: "Assets" });
  assert.deepEqual(roots.headers.map((h) => h.ParentKey.int32Value ?? 0).filter((p) => p !== 0), []);
  assert.ok(roots.names.includes("Depot") && roots.names.includes("Generated site 1000"));
  const has = Object.fromEntries(branch.headers.map((h) => [h.ObjectName, h.hasChildren ?? false]));
  assert.equal(has["Pump Station North"], true);
  assert.equal(has["Inlet Pump 1"], false);
  const unknown = await list({ ObjectKey: id("ObjectType_Asset", 999999), Context: "Assets" });
  assert.deepEqual(unknown.names, []);
});

test("saved views and queries are named by the context of their path", async () => {
  const views = await list({ ObjectKey: path("ObjectType_Filter", "/Assets/Shared/12"), Context: "Assets" });
  assert.ok(views.names.includes("Pumps in poor condition"));
  assert.equal(views.headers.find((h) => h.ObjectName === "Pumps in poor condition").context, "Assets");
  const root = await list({ ObjectKey: id("ObjectType_Filter", 0) });
  assert.ok(root.names.includes("Map Views"));
  const queries = await list({ ObjectKey: path("ObjectType_Query", "/Assets/jane/30"), Context: "Assets" });
  assert.ok(queries.names.includes("Asset costs"));
  const wrong = await list({ ObjectKey: path("ObjectType_Filter", "/Assets/Shared/12"), Context: "" });
  assert.equal(wrong.status, 3);
  const assets = await list({ ObjectKey: id("ObjectType_Asset", 2), Context: "Types" });
  assert.equal(assets.status, 3);
});

test("emptyHierarchies answers no headers for the types it names", async () => {
  await server.control("PATCH", "settings", { emptyHierarchies: ["Location"] });
  try {
    assert.deepEqual((await list({ ObjectKey: id("ObjectType_Location", 0) })).names, []);
    assert.equal((await list({ ObjectKey: id("ObjectType_Function", 0) })).names.length, 4);
  } finally {
    await server.control("POST", "reset");
  }
});
