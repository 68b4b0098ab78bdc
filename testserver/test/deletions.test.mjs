// The deletion calls: the deleted demo objects leave their lists, unknown ids answer NOT_FOUND
// and an asset with children is refused.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const objectType = (name) => registry.getEnum("miravolt_api.ObjectType").values.find((v) => v.name === name).number;
const key = (type, id) => ({ objectType: objectType(type), keyValue: { case: "int32Value", value: id } });

const fixture = resetServerEachTest();

async function status(path, type, body) {
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(message(type), create(message(type), body)), fixture.auth);
  return answer.trailers["grpc-status"];
}

test("an asset deleted by its key is gone, a second deletion answers NOT_FOUND", async () => {
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetObjectKeys: [key("ObjectType_Asset", 5)] }), "0");
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetID: 5 }), "5");
});

test("an asset with child assets is refused", async () => {
  assert.equal(await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetID: 2 }), "9");
});

test("actions, defects, requests, organisation units and contractors are deleted once", async () => {
  const calls = [
    ["ActionService/DeleteAction", "DeleteActionCommand", { ActionID: 4 }],
    ["ActionService/DeleteActions", "DeleteActionsCommand", { ActionObjectKeys: [key("ObjectType_Action", 1), key("ObjectType_Action", 2)] }],
    ["DefectService/DeleteDefect", "DeleteDefectCommand", { DefectID: 1 }],
    ["RequestService/DeleteRequest", "DeleteRequestCommand", { RequestObjectKeys: [key("ObjectType_Request", 1)] }],
    ["OrganisationUnitService/DeleteOrganisationUnit", "DeleteOrganisationUnitCommand", { OrganisationUnitID: 3 }],
    ["ContractorService/DeleteContractor", "DeleteContractorCommand", { ContractorID: 2 }],
  ];
  for (const [path, type, body] of calls) {
    assert.equal(await status(path, type, body), "0", path);
    assert.equal(await status(path, type, body), "5", path);
  }
});

test("the hierarchy editors' and the other members' objects are deleted once", async () => {
  const calls = [
    ["AssetInspectionService/DeleteAssetInspection", "DeleteAssetInspectionCommand", { AssetInspectionID: 1 }],
    ["MapViewService/DeleteMapView", "DeleteMapViewCommand", { MapViewID: 7 }],
    ["StandardInspectionService/DeleteStandardInspection", "DeleteStandardInspectionCommand", { StdInspectionID: 42 }],
    ["StandardDefectService/DeleteStandardDefect", "DeleteStandardDefectCommand", { StdDefectID: 32 }],
    ["StandardActionService/DeleteStandardAction", "DeleteStandardActionCommand", { StdActionID: 11 }],
    ["FunctionService/DeleteFunction", "DeleteFunctionCommand", { FunctionID: 3 }],
    ["LocationSetService/DeleteLocationSet", "DeleteLocationSetCommand", { LocationID: 5 }],
    ["UserHierarchyService/DeleteUserHierarchy", "DeleteUserHierarchyCommand", { UserHierarchyID: 403 }],
    ["UserHierarchyService/DeleteUserHierarchy", "DeleteUserHierarchyCommand", { UserHierarchyID: -6 }],
    ["AssetTypeService/DeleteAssetType", "DeleteAssetTypeCommand", { AssetTypeKey: key("ObjectType_AssetType", 4) }],
    ["KnowledgeBaseService/DeleteAttributeSet", "DeleteAttributeSetCommand", { AttributeId: 3 }],
    ["ActionCategoryService/DeleteActionCategory", "DeleteActionCategoryCommand", { CategoryObjectKey: key("ObjectType_ActionCategory", 3) }],
    ["ResourceService/DeleteResourceType", "DeleteResourceTypeCommand", { ResourceObjectKey: key("ObjectType_ResourceL", 3) }],
    ["KnowledgeBaseService/DeleteCodeList", "DeleteCodeListCommand", { CodeListID: 2 }],
    ["AccountService/DeleteAccount", "DeleteAccountCommand", { AccountObjectKey: key("ObjectType_User", 2) }],
  ];
  for (const [path, type, body] of calls) {
    assert.equal(await status(path, type, body), "0", path);
    assert.equal(await status(path, type, body), "5", path);
  }
});

test("an asset type goes with the types below it", async () => {
  const type = (id) => ({ AssetTypeKey: key("ObjectType_AssetType", id) });
  assert.equal(await status("AssetTypeService/DeleteAssetType", "DeleteAssetTypeCommand", type(2)), "0");
  assert.equal(await status("AssetTypeService/DeleteAssetType", "DeleteAssetTypeCommand", type(3)), "5");
  assert.equal(await status("AssetTypeService/DeleteAssetType", "DeleteAssetTypeCommand", type(4)), "0");
});

async function call(path, type, body, resultType) {
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(message(type), create(message(type), body)), fixture.auth);
  assert.equal(answer.trailers["grpc-status"], "0", `${path}: ${decodeURIComponent(answer.trailers["grpc-message"] ?? "")}`);
  return toJson(message(resultType), fromBinary(message(resultType), answer.messages[0]));
}

test("deleted nodes leave their trees, their headers and their Get answers", async () => {
  const nodes = async (objectKey, context = "") =>
    (await call("ViewService/ListHierarchyNodes", "ListHierarchyNodesQuery", { ObjectKey: objectKey, Context: context, IncludeChildren: true }, "FindObjectHeadersResult")).Headers.map(
      (h) => h.ObjectName,
    );
  assert.ok((await nodes(key("ObjectType_Function", 0))).includes("Distribution"));
  assert.ok((await nodes({ objectType: objectType("ObjectType_User"), keyValue: { case: "stringValue", value: "/" } })).includes("Sam Okafor"));
  await status("FunctionService/DeleteFunction", "DeleteFunctionCommand", { FunctionID: 3 });
  await status("AccountService/DeleteAccount", "DeleteAccountCommand", { AccountObjectKey: key("ObjectType_User", 2) });
  await status("AssetService/DeleteAsset", "DeleteAssetCommand", { AssetObjectKeys: [key("ObjectType_Asset", 5)] });
  assert.ok(!(await nodes(key("ObjectType_Function", 0))).includes("Distribution"));
  assert.ok(!(await nodes({ objectType: objectType("ObjectType_User"), keyValue: { case: "stringValue", value: "/" } })).includes("Sam Okafor"));
  assert.ok(!(await nodes(key("ObjectType_Asset", 2), "Assets")).includes("Outlet Valve A"));

  const headers = await call("ViewService/GetObjectHeaders", "GetObjectHeadersQuery", { ObjectKeys: [key("ObjectType_ActionCategory", 3)] }, "FindObjectHeadersResult");
  assert.equal(headers.Headers.length, 1);
  await status("ActionCategoryService/DeleteActionCategory", "DeleteActionCategoryCommand", { CategoryObjectKey: key("ObjectType_ActionCategory", 3) });
  const after = await call("ViewService/GetObjectHeaders", "GetObjectHeadersQuery", { ObjectKeys: [key("ObjectType_ActionCategory", 3)] }, "FindObjectHeadersResult");
  assert.equal((after.Headers ?? []).length, 0);

  const get = (id) => grpcWebCall(fixture.server.base, "/miravolt_api.FunctionService/GetFunction", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: id })), fixture.auth);
  await status("UserHierarchyService/DeleteUserHierarchy", "DeleteUserHierarchyCommand", { UserHierarchyID: 1 });
  assert.equal((await grpcWebCall(fixture.server.base, "/miravolt_api.UserHierarchyService/GetUserHierarchy", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: 1 })), fixture.auth)).trailers["grpc-status"], "5");
  assert.equal((await get(1)).trailers["grpc-status"], "0");
});

test("action lists carry the lock, the type and the reference the deletion of actions reads", async () => {
  for (const json of [{ Context: "ActionsRelatedToAsset", ParameterObjectKey: { objectType: "ObjectType_Asset", int32Value: 3 } }, { Context: "Actions" }]) {
    const query = message("FindQuery");
    const answer = await grpcWebCall(fixture.server.base, "/miravolt_api.ViewService/Find", toBinary(query, fromJson(query, json)), fixture.auth);
    assert.equal(answer.trailers["grpc-status"], "0");
    const { RecordSet } = toJson(message("FindResult"), fromBinary(message("FindResult"), answer.messages[0]));
    const body = json;
    const at = (caption) => RecordSet.columns.findIndex((c) => c.caption === caption);
    const row = (id) => RecordSet.rows.find((r) => r.columns[0].objectKeyValue?.int32Value === id).columns;
    for (const caption of ["__Lock", "__ActionType", "Action Reference ID"]) assert.ok(at(caption) >= 0, `${body.Context}: ${caption}`);
    assert.match(row(2)[at("__Lock")].stringValue, /AtRequestApproval/);
    assert.equal(row(1)[at("__ActionType")].stringValue, "Master");
    assert.equal(row(3)[at("__ActionType")].stringValue, "Normal");
    assert.equal(row(1)[at("Action Reference ID")].stringValue, "ACT-0001");
  }
});
