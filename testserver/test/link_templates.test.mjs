// The link templates of CustomHyperlinkService: the two demo templates, create, update and
// delete by id, the evaluation of the demo expression language, and reset.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";
import { evaluateLinkTemplate } from "../lib/link_template_handlers.mjs";

const registry = schema();
const served = Boolean(registry.getService("miravolt_api.CustomHyperlinkService"));

const messages = served
  ? {
      GetHyperlinks: ["GetCustomHyperlinkDefinitionsRequest", "GetCustomHyperlinkDefinitionsResult"],
      CreateHyperlink: ["CreateCustomHyperlinkDefinitionCommand", "google.protobuf.Empty"],
      UpdateHyperlink: ["UpdateCustomHyperlinkDefinitionCommand", "google.protobuf.Empty"],
      DeleteHyperlink: ["DeleteCustomHyperlinkDefinitionCommand", "google.protobuf.Empty"],
      EvaluateHyperlink: ["EvaluateCustomHyperlinkCommand", "CustomHyperlinkEvaluationResult"],
    }
  : {};

const typeOf = (name) => registry.getMessage(name.includes(".") ? name : `miravolt_api.${name}`);

let server;
let headers;

async function call(method, request = {}) {
  const [input, output] = messages[method];
  const reply = await grpcWebCall(
    server.base,
    `/miravolt_api.CustomHyperlinkService/${method}`,
    toBinary(typeOf(input), fromJson(typeOf(input), request)),
    headers,
  );
  const status = reply.trailers["grpc-status"];
  if (status !== "0") return { status, message: decodeURIComponent(reply.trailers["grpc-message"] ?? "") };
  return { status, value: toJson(typeOf(output), fromBinary(typeOf(output), reply.messages[0] ?? new Uint8Array())) };
}

const names = async () => (await call("GetHyperlinks")).value.Items.map((t) => t.Name);
const asset = (id) => ({ objectType: "ObjectType_Asset", int32Value: id });

describe("link templates", { skip: !served && "the descriptor has no CustomHyperlinkService" }, () => {
  before(async () => {
    server = await startServer();
    headers = { authorization: `Bearer ${await server.token()}` };
  });
  after(() => server.stop());
  beforeEach(() => server.control("POST", "reset"));

  test("two demo templates; create adds, update replaces and delete removes by id; reset restores", async () => {
    assert.deepEqual(await names(), ["Asset register page", "Drawing on the file server"]);
    const id = "0e2f4b1c-3c5d-11ef-8a61-0242ac120002";
    const created = { CustomHyperlinkID: id, Name: "Pump manual", ObjectType: "ObjectType_Asset", TitleExpression: '"M"' };
    assert.equal((await call("CreateHyperlink", { Definition: created })).status, "0");
    assert.equal((await call("CreateHyperlink", { Definition: created })).status, "6", "the same id twice");
    assert.deepEqual(await names(), ["Asset register page", "Drawing on the file server", "Pump manual"]);
    assert.equal((await call("UpdateHyperlink", { Definition: { ...created, Name: "Pump handbook" } })).status, "0");
    assert.deepEqual((await names())[2], "Pump handbook");
    const first = (await call("GetHyperlinks")).value.Items[0].CustomHyperlinkID;
    assert.equal((await call("DeleteHyperlink", { CustomHyperlinkID: first })).status, "0");
    assert.equal((await call("DeleteHyperlink", { CustomHyperlinkID: first })).status, "5", "gone already");
    assert.deepEqual(await names(), ["Drawing on the file server", "Pump handbook"]);
    assert.equal((await call("UpdateHyperlink", { Definition: { CustomHyperlinkID: "nope", Name: "x" } })).status, "5");
    await server.control("POST", "reset");
    assert.deepEqual(await names(), ["Asset register page", "Drawing on the file server"]);
  });

  test("evaluation against an asset, against no record and against an asset that does not exist", async () => {
    const [register, drawing] = (await call("GetHyperlinks")).value.Items;
    const pump = (await call("EvaluateHyperlink", { ObjectKey: asset(3), Definition: register })).value;
    assert.deepEqual(pump.Value, {
      CustomHyperlinkID: register.CustomHyperlinkID,
      IsAvailable: true,
      IsEnabled: true,
      Title: "Register: Inlet Pump 1",
      Link: "https://assets.harbourside.test/register/3",
    });
    assert.equal(pump.Errors, undefined);
    const proposed = (await call("EvaluateHyperlink", { ObjectKey: asset(5), Definition: register })).value;
    assert.equal(proposed.Value.IsEnabled, false, "asset 5 is only proposed");
    const failing = (await call("EvaluateHyperlink", { ObjectKey: asset(3), Definition: drawing })).value;
    assert.deepEqual(
      failing.Errors.map((e) => [e.Expression, e.Error]),
      [
        ["AvailableExpression", "Unknown field [DrawingNumber]"],
        ["EnableExpression", "Unknown field [Colour]"],
        ["EnableExpression", "Unknown field [Size]"],
      ],
    );
    assert.equal(failing.Value.Link, "file:///srv/drawings/WTP-01-PS-N-P1.pdf");
    const none = (await call("EvaluateHyperlink", { ObjectKey: asset(0), Definition: register })).value;
    assert.equal(none.Value.Title, "Register: ");
    assert.equal((await call("EvaluateHyperlink", { ObjectKey: asset(99), Definition: register })).status, "5");
  });
});

test("the demo expressions: texts, fields, conditions and their errors", () => {
  const fields = { AssetID: "3", Status: "Existing" };
  const cases = [
    [{ TitleExpression: '"A" + [AssetID] + "b"' }, "TitleExpression", [], "A3b"],
    [{ LinkExpression: '"x" +' }, "LinkExpression", ["The expression ends with '+'"], ""],
    [{ LinkExpression: '"x" "y"' }, "LinkExpression", ["Expected '+' before 'y'"], ""],
    [{ TitleExpression: '"open' }, "TitleExpression", ["Syntax error at position 1"], ""],
    [{ IsAvailableExpression: "FALSE" }, "AvailableExpression", [], false],
    [{ IsAvailableExpression: '[Status] != "Existing"' }, "AvailableExpression", [], false],
    [{ IsEnabledExpression: "[AssetID]" }, "EnableExpression", ["Expected true, false or a comparison with == or !="], false],
  ];
  for (const [definition, expression, errors, value] of cases) {
    const result = evaluateLinkTemplate({ TitleExpression: '""', LinkExpression: '""', ...definition }, fields);
    assert.deepEqual(
      result.Errors.filter((e) => e.Expression === expression).map((e) => e.Error),
      errors,
      JSON.stringify(definition),
    );
    const shown = {
      TitleExpression: result.Value.Title,
      LinkExpression: result.Value.Link,
      AvailableExpression: result.Value.IsAvailable,
      EnableExpression: result.Value.IsEnabled,
    }[expression];
    assert.deepEqual(shown, value, JSON.stringify(definition));
  }
});
