// The security tab's data: the folder layout of the user hierarchy, the permissions asset
// type 5 carries and a saved list read back, and the four permission levels.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const fixture = resetServerEachTest();

async function call(path, schemaOf, body, json = false) {
  const request = json ? fromJson(schemaOf, body) : create(schemaOf, body);
  const answer = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(schemaOf, request), fixture.auth);
  assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
  return answer.messages[0];
}

const readValve = async () =>
  toJson(message("AssetTypeEntity"), fromBinary(message("AssetTypeEntity"), await call("AssetTypeService/GetAssetType", Int32ValueSchema, { value: 5 }))).Record;

test("the folder layout lists active users, the inactive user and the groups under the root", async () => {
  await fixture.server.control("PATCH", "settings", { userHierarchyLayout: "folders" });
  const Result = message("FindObjectHeadersResult");
  const answer = toJson(
    Result,
    fromBinary(
      Result,
      await call(
        "ViewService/ListHierarchyNodes",
        message("ListHierarchyNodesQuery"),
        { ObjectKey: { objectType: "ObjectType_User", stringValue: "/" }, IncludeChildren: true, IncludeInactiveItems: true },
        true,
      ),
    ),
  );
  const paths = answer.Headers.map((h) => h.ObjectKey.stringValue);
  assert.equal(paths.filter((p) => p.startsWith("/Active User/") && p !== "/Active User/").length, 5);
  assert.deepEqual(paths.filter((p) => p.startsWith("/Inactive User/")), ["/Inactive User/", "/Inactive User/13"]);
  assert.deepEqual(answer.Headers.filter((h) => h.ObjectKey.stringValue.startsWith("/Group/")).map((h) => h.ObjectName), ["Group", "Field staff", "Office"]);
});

test("asset type 5 carries its permissions and a saved list is read back", async () => {
  const before = await readValve();
  assert.deepEqual(before.securityPermissions.Items.map((e) => e.Username), ["Olga Petrov", "Sam Okafor", "Former Contractor"]);
  assert.equal(before.securityPermissions.Items[1].TypeCode, "VLV");
  const other = toJson(message("AssetTypeEntity"), fromBinary(message("AssetTypeEntity"), await call("AssetTypeService/GetAssetType", Int32ValueSchema, { value: 3 })));
  assert.equal(other.Record.securityPermissions, undefined);

  const Updated = { securityPermissions: { Items: [{ TypeID: 5, Username: "Dana Reyes", AssetsPermission: "Permission_Edit" }] } };
  await call("AssetTypeService/UpdateAssetType", message("AssetTypeRecordChangeSet"), { TypeID: 5, Changes: ["securityPermissions"], Updated }, true);
  const after = await readValve();
  assert.deepEqual(after.securityPermissions.Items.map((e) => [e.Username, e.AssetsPermission]), [["Dana Reyes", "Permission_Edit"]]);
});

test("the permission levels are described", async () => {
  const Result = message("DescribeEnumerationResult");
  const answer = toJson(
    Result,
    fromBinary(Result, await call("KnowledgeBaseService/DescribeEnumeration", message("DescribeEnumerationRequest"), { EnumerationTypeNames: ["EnumerationType_Permission"] })),
  );
  assert.deepEqual(answer.Enumerations[0].values.map((v) => v.tag), ["Permission_NotSet", "Permission_NoAccess", "Permission_ReadOnly", "Permission_Edit"]);
});
