// The extension configuration page's calls: the server's hook names (a setting for none), the
// asset inspections' view fields, and a saved configuration list answered on the next load.
import assert from "node:assert/strict";
import { test } from "node:test";
import { create, fromBinary, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(name);
const fixture = resetServerEachTest();

async function call(path, requestType, request, replyType) {
  const type = message(requestType);
  const reply = await grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(type, create(type, request)), fixture.auth);
  assert.equal(reply.trailers["grpc-status"], "0", `${path}: ${reply.trailers["grpc-message"]}`);
  return fromBinary(message(replyType), reply.messages[0]);
}

const hookNames = () =>
  call("ExtensionService/GetAvailableServerExtensionHookNames", "google.protobuf.Empty", {}, "miravolt_api.ServerExtensionHookNameList");
const configurations = () =>
  call("ExtensionService/GetExtensionConfigurations", "google.protobuf.Empty", {}, "miravolt_api.GetExtensionConfigurationsResult");

test("the server names its hooks in its order, or none when the setting says so", async () => {
  assert.deepEqual((await hookNames()).serverExtensionHookName, ["SendToErp", "AuditTrail"]);
  await fixture.server.control("PATCH", "settings", { serverExtensionHookNames: [] });
  assert.deepEqual((await hookNames()).serverExtensionHookName, []);
});

test("asset inspections have view fields of their own type", async () => {
  const answer = await call("KnowledgeBaseService/ListViewFields", "miravolt_api.ListViewFieldsQuery", { Context: "Asset Inspections" }, "miravolt_api.ViewContext");
  assert.deepEqual(answer.ViewFields.map((f) => f.ObjectAttribute.Caption), ["Inspection ID", "Inspection date"]);
  const assets = await call("KnowledgeBaseService/ListViewFields", "miravolt_api.ListViewFieldsQuery", { Context: "Assets" }, "miravolt_api.ViewContext");
  assert.ok(assets.ViewFields.length > 0);
});

test("the demo list holds a server extension, and a saved list is answered by the next load", async () => {
  const demo = (await configurations()).GetExtensionConfigurations.Extensions;
  assert.ok(demo.some((e) => e.HookName === "SendToErp"));
  assert.ok(demo.some((e) => e.HookName === "Asset defaults"));
  const updated = { GetExtensionConfigurations: { Extensions: [{ HookName: "Only", HookUrl: "https://hooks.example/only" }] } };
  await call(
    "ExtensionService/SaveExtensionConfigurations",
    "miravolt_api.ExtensionConfigurationChangeSet",
    { Changes: ["GetExtensionConfigurations"], Original: { GetExtensionConfigurations: { Extensions: demo } }, Updated: updated },
    "google.protobuf.Empty",
  );
  const saved = (await configurations()).GetExtensionConfigurations.Extensions;
  assert.deepEqual(saved.map((e) => [e.HookName, e.HookUrl]), [["Only", "https://hooks.example/only"]]);
});
