// The copy and move calls: copied assets become demo assets under the new parent and are listed
// as child assets, moved nodes show under their new parent in the trees, a node cannot go under
// itself, unknown ids answer NOT_FOUND, and the order of a code-list hierarchy's nodes changes.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const key = (objectType, int32Value) => ({ objectType, int32Value });

const fixture = resetServerEachTest();

// The call's status and, on success, its answer as JSON.
async function call(path, type, body, resultType) {
  const request = toBinary(message(type), fromJson(message(type), body));
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, request, fixture.auth);
  const status = reply.trailers["grpc-status"];
  if (status !== "0" || !resultType) return { status };
  return { status, answer: toJson(message(resultType), fromBinary(message(resultType), reply.messages[0])) };
}

// The names of a tree's nodes and their parents' ids, as "name<parent".
const CONTEXTS = { ObjectType_Asset: "Assets", ObjectType_AssetType: "Types", ObjectType_ResourceL: "Labour" };
async function tree(objectKey) {
  const query = { ObjectKey: objectKey, Context: CONTEXTS[objectKey.objectType] ?? "" };
  const { answer } = await call("ViewService/ListHierarchyNodes", "ListHierarchyNodesQuery", query, "FindObjectHeadersResult");
  return (answer.Headers ?? []).map((h) => `${h.ObjectName}<${h.ParentKey?.int32Value ?? 0}`);
}

test("copied assets are new assets under the parent, named like their sources", async () => {
  const copied = await call(
    "AssetService/CopyAsset",
    "CopyAssetCommand",
    { AssetObjectKeys: [key("ObjectType_Asset", 4), key("ObjectType_Asset", 5)], ParentID: 7 },
    "CopyAssetResult",
  );
  assert.equal(copied.status, "0");
  const ids = copied.answer.copiedObjectKeys.map((k) => k.int32Value);
  assert.equal(ids.length, 2);
  assert.ok(ids.every((id) => id >= 100));
  const names = await tree(key("ObjectType_Asset", 0));
  assert.ok(names.includes("Inlet Pump 2<7") && names.includes("Outlet Valve A<7"), names.join(", "));
  assert.ok(names.includes("Inlet Pump 2<2"), "the source stays");
  // Before 4.4.3 the one asset comes as AssetID.
  const single = await call("AssetService/CopyAsset", "CopyAssetCommand", { AssetID: 3, ParentID: 2 }, "CopyAssetResult");
  assert.equal(single.answer.copiedObjectKeys.length, 1);
  assert.equal((await call("AssetService/CopyAsset", "CopyAssetCommand", { AssetID: 99, ParentID: 2 })).status, "5");
});

test("moved assets change parent; an asset cannot go under itself or its descendants", async () => {
  assert.equal((await call("AssetService/MoveAsset", "MoveAssetCommand", { AssetObjectKeys: [key("ObjectType_Asset", 4)], ParentID: 7 })).status, "0");
  assert.ok((await tree(key("ObjectType_Asset", 0))).includes("Inlet Pump 2<7"));
  assert.equal((await call("AssetService/MoveAsset", "MoveAssetCommand", { AssetID: 1, ParentID: 3 })).status, "9");
  assert.equal((await call("AssetService/MoveAsset", "MoveAssetCommand", { AssetID: 2, ParentID: 2 })).status, "9");
});

test("the tree nodes are copied and moved in their own trees", async () => {
  const copies = [
    ["AssetTypeService/CopyAssetType", "CopyAssetTypeCommand", { AssetTypeID: 5, ParentID: 1 }, key("ObjectType_AssetType", 0), "Valve<1"],
    ["LocationSetService/CopyLocationSet", "CopyLocationSetCommand", { locationID: 3, TargetID: 4 }, key("ObjectType_Location", 0), "12 Quay Road<4"],
    ["FunctionService/CopyFunction", "CopyFunctionCommand", { FunctionID: 2, TargetID: 4 }, key("ObjectType_Function", 0), "Treatment<4"],
    ["OrganisationUnitService/CopyOrganisationUnit", "CopyOrganisationUnitCommand", { OrganisationUnitID: 3, TargetID: 2 }, key("ObjectType_OrganisationUnit", 0), "Facilities<2"],
  ];
  for (const [path, type, body, root, expected] of copies) {
    assert.equal((await call(path, type, body)).status, "0", path);
    assert.ok((await tree(root)).includes(expected), path);
  }
  const moves = [
    ["AssetTypeService/MoveAssetType", "MoveAssetTypeCommand", { AssetTypeID: 4, ParentID: 2 }, key("ObjectType_AssetType", 0), "Pipe<2"],
    ["LocationSetService/MoveLocationSet", "MoveLocationSetCommand", { locationID: 5, ParentID: 2 }, key("ObjectType_Location", 0), "4 Foundry Lane<2"],
    ["FunctionService/MoveFunction", "MoveFunctionCommand", { FunctionID: 4, ParentID: 1 }, key("ObjectType_Function", 0), "Workshops<1"],
    ["OrganisationUnitService/MoveOrganisationUnit", "MoveOrganisationUnitCommand", { OrganisationUnitID: 3, ParentID: 2 }, key("ObjectType_OrganisationUnit", 0), "Facilities<2"],
    ["ActionCategoryService/MoveActionCategory", "MoveActionCategoryCommand", { CategoryObjectKey: key("ObjectType_ActionCategory", 3), ParentObjectKey: key("ObjectType_ActionCategory", 2) }, key("ObjectType_ActionCategory", 0), "Repair<2"],
    ["ResourceService/MoveResourceType", "MoveResourceTypeCommand", { ResourceObjectKey: key("ObjectType_ResourceL", 3), ParentResourceObjectKey: key("ObjectType_ResourceL", 0) }, key("ObjectType_ResourceL", 0), "Electrician<0"],
  ];
  for (const [path, type, body, root, expected] of moves) {
    assert.equal((await call(path, type, body)).status, "0", path);
    assert.ok((await tree(root)).includes(expected), path);
  }
  // Under itself or a descendant: refused.
  assert.equal((await call("AssetTypeService/MoveAssetType", "MoveAssetTypeCommand", { AssetTypeID: 1, ParentID: 3 })).status, "9");
  assert.equal((await call("LocationSetService/MoveLocationSet", "MoveLocationSetCommand", { locationID: 9, ParentID: 1 })).status, "5");
});

test("the copies that answer an id, the standard items, the attribute set and the defect", async () => {
  const category = await call(
    "ActionCategoryService/CopyActionCategory",
    "CopyActionCategoryCommand",
    { CategoryObjectKey: key("ObjectType_ActionCategory", 2), ParentObjectKey: key("ObjectType_ActionCategory", 0) },
  );
  assert.equal(category.status, "0");
  const set = await call("KnowledgeBaseService/CopyAttributeSet", "CopyAttributeSetCommand", { AttributeSetKey: key("ObjectType_AttributeSet", 1), AttributeType: "ObjectType_Asset" }, "CopyAttributeSetResult");
  assert.ok(set.answer.AttributeSetKey.int32Value >= 100);
  for (const [path, type, body] of [
    ["StandardInspectionService/CopyStandardInspection", "CopyStandardInspectionCommand", { StdInspectionObjectKey: key("ObjectType_StandardInspection", 41), TargetTypeObjectKey: key("ObjectType_AssetType", 5) }],
    ["StandardInspectionService/MoveStandardInspection", "MoveStandardInspectionCommand", { StdInspectionObjectKey: key("ObjectType_StandardInspection", 41), TargetTypeObjectKey: key("ObjectType_AssetType", 5) }],
    ["StandardDefectService/CopyStandardDefect", "CopyStandardDefectCommand", { StandardDefectObjectKey: key("ObjectType_StandardDefect", 31), TargetTypeObjectKey: key("ObjectType_AssetType", 5) }],
    ["StandardDefectService/MoveStandardDefect", "MoveStandardDefectCommand", { StandardDefectObjectKey: key("ObjectType_StandardDefect", 31), TargetTypeObjectKey: key("ObjectType_AssetType", 5) }],
    ["ResourceService/CopyResourceType", "CopyResourceTypeCommand", { ResourceObjectKey: key("ObjectType_ResourceE", 12), ParentResourceObjectKey: key("ObjectType_ResourceE", 0) }],
    ["DefectService/MoveDefect", "MoveDefectCommand", { DefectID: 2, AssetID: 7 }],
  ])
    assert.equal((await call(path, type, body)).status, "0", path);
  assert.equal((await call("DefectService/MoveDefect", "MoveDefectCommand", { DefectID: 2, AssetID: 99 })).status, "5");
  assert.equal((await call("StandardDefectService/MoveStandardDefect", "MoveStandardDefectCommand", { StandardDefectObjectKey: key("ObjectType_StandardDefect", 39), TargetTypeObjectKey: key("ObjectType_AssetType", 5) })).status, "5");
});

test("a hierarchy node moves one place among its siblings, not past the ends", async () => {
  const order = async () => (await tree(key("ObjectType_Hierarchy", -6))).map((n) => n.split("<")[0]);
  assert.deepEqual(await order(), ["High", "Low", "Medium"]);
  const move = (id, offset) => call("UserHierarchyService/UpdateUserHierarchyOrder", "UpdateUserHierarchyOrderCommand", { UserHierarchyID: id, OrderOffset: offset });
  assert.equal((await move(2, -1)).status, "0");
  assert.deepEqual(await order(), ["High", "Medium", "Low"]);
  assert.equal((await move(3, 1)).status, "0");
  assert.deepEqual(await order(), ["Medium", "High", "Low"]);
  assert.equal((await move(2, -1)).status, "9", "the first cannot move up");
  assert.equal((await move(1, 1)).status, "9", "the last cannot move down");
  assert.equal((await move(999, 1)).status, "5");
});
