// The demo user accounts and groups of AccountService and the levels of EnumerationType_Permission.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

async function call(method, requestType, replyType, request) {
  const Request = registry.getMessage(`miravolt_api.${requestType}`);
  const Reply = registry.getMessage(`miravolt_api.${replyType}`);
  const reply = await grpcWebCall(server.base, `/miravolt_api.${method}`, toBinary(Request, fromJson(Request, request)), {
    authorization: `Bearer ${await server.token()}`,
  });
  assert.equal(reply.trailers["grpc-status"], "0", reply.trailers["grpc-message"]);
  return toJson(Reply, fromBinary(Reply, reply.messages[0] ?? new Uint8Array()));
}

const user = (id) =>
  call("AccountService/GetUser", "GetUserQuery", "UserEntity", { UserObjectKey: { objectType: "ObjectType_User", int32Value: id } });

test("user 1 has a services account, both asset permissions at Edit and her three lists", async () => {
  const dana = await user(1);
  assert.equal(dana.DisplayName, "Dana Reyes");
  assert.equal(dana.Organisation, "Harbourside Utilities");
  assert.ok(dana.Role);
  assert.equal(dana.Record.Email, "dana.reyes@harbourside.test");
  assert.equal(dana.Record.AssetsPermission, "Permission_Edit");
  assert.equal(dana.Record.AssetValuationPermission, "Permission_Edit");
  assert.deepEqual(
    dana.Record.ReportsPermission.ReportData.map((r) => [r.Name, r.Value ?? false]),
    [["Asset summary", true], ["Work orders", false]],
  );
  assert.deepEqual(dana.Record.FacilityPermissions.FacilityData.map((f) => f.Name), ["Depot"]);
  assert.deepEqual(dana.Record.GroupMembership.GroupMembershipData.map((g) => g.Name), ["Field staff"]);
});

test("user 2 has no services account and is locked read only", async () => {
  const sam = await user(2);
  assert.equal(sam.Record.FullName, "Sam Okafor");
  assert.equal(sam.DisplayName ?? "", "");
  assert.deepEqual(sam.lock.Status, ["Read Only"]);
});

test("group 1 has its permissions and lists", async () => {
  const group = await call("AccountService/GetGroup", "GetGroupQuery", "GroupEntity", {
    GroupObjectKey: { objectType: "ObjectType_Group", int32Value: 1 },
  });
  assert.equal(group.Record.GroupName, "Field staff");
  assert.equal(group.Record.AssetsPermission, "Permission_Edit");
  assert.equal(group.Record.AssetValuationPermission, "Permission_ReadOnly");
  assert.equal(group.Record.ReportsPermission.ReportData.length, 2);
  assert.equal(group.Record.FacilityPermissions.FacilityData.length, 1);
});

test("the permission levels are described in their order", async () => {
  const reply = await call("KnowledgeBaseService/DescribeEnumeration", "DescribeEnumerationRequest",
    "DescribeEnumerationResult", { EnumerationTypeNames: ["EnumerationType_Permission"] });
  assert.deepEqual(
    reply.Enumerations[0].values.map((v) => [v.value ?? 0, v.tag]),
    [[0, "Permission_NotSet"], [-1, "Permission_NoAccess"], [1, "Permission_ReadOnly"], [11, "Permission_Edit"]],
  );
});

test("a user's map user type is described and set on the demo user", async () => {
  const reply = await call("KnowledgeBaseService/DescribeEnumeration", "DescribeEnumerationRequest",
    "DescribeEnumerationResult", { EnumerationTypeNames: ["EnumerationType_MapUserType"] });
  assert.deepEqual(
    reply.Enumerations[0].values.map((v) => [v.value ?? 0, v.tag, v.displayValue]),
    [[0, "MapUserType_None", "None"], [1, "MapUserType_Hidden", "Hidden"], [2, "MapUserType_Full", "Full"]],
  );
  assert.equal((await user(1)).Record.MapUserType, "MapUserType_Full");
});
