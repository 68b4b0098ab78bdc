// What the e-mail merge editor and a standard action's work-order report read of the demo
// organisation: the three templates with HTML bodies, a saved template read back, and the
// work-order reports with standard action 1 printing the first.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const fixture = resetServerEachTest();

async function call(path, requestType, request, replyType) {
  const type = registry.getMessage(requestType);
  const reply = await grpcWebCall(fixture.server.base, path, toBinary(type, fromJson(type, request)), fixture.auth);
  return {
    status: reply.trailers["grpc-status"],
    reply: replyType
      ? toJson(registry.getMessage(replyType), fromBinary(registry.getMessage(replyType), reply.messages[0] ?? new Uint8Array()))
      : undefined,
  };
}

const templates = () =>
  call("/miravolt_api.MailMergeTextService/GetAllEmailTemplates", "google.protobuf.Empty", {}, "miravolt_api.GetAllEmailTemplatesResult");

test("the three e-mail templates have a subject and an HTML body with a placeholder", async () => {
  const { status, reply } = await templates();
  assert.equal(status, "0");
  assert.deepEqual(Object.keys(reply), ["actions", "wo", "requests"]);
  assert.deepEqual([reply.actions.context, reply.wo.context, reply.requests.context], ["Actions", "WO", "Requests"]);
  for (const entry of Object.values(reply)) {
    assert.ok(entry.subject);
    assert.match(entry.text, /^<p>.*\{[A-Za-z]+\.[A-Za-z]+\}.*<\/p>$/);
  }
});

test("a saved template is read back, and an unknown context is refused", async () => {
  const saved = await call(
    "/miravolt_api.MailMergeTextService/SaveEmailTemplate",
    "miravolt_api.SaveEmailTemplateCommand",
    { context: "WO", subject: "Job sheet", text: "<p>New body</p>" },
  );
  assert.equal(saved.status, "0");
  const { reply } = await templates();
  assert.deepEqual([reply.wo.subject, reply.wo.text], ["Job sheet", "<p>New body</p>"]);
  assert.equal(reply.actions.subject, "New action {Action.ActionID}", "the others stay");

  const refused = await call("/miravolt_api.MailMergeTextService/SaveEmailTemplate", "miravolt_api.SaveEmailTemplateCommand", { context: "Defects" });
  assert.equal(refused.status, "5");
});

test("two work-order reports, the first printed by standard action 1", async () => {
  const { reply } = await call("/miravolt_api.StandardActionService/GetWorkOrders", "google.protobuf.Empty", {}, "miravolt_api.GetWorkOrdersResult");
  assert.deepEqual(reply.report.map((r) => r.ReportName), ["Standard work order", "Contractor work order"]);
  const action = await call(
    "/miravolt_api.StandardActionService/GetStandardAction",
    "google.protobuf.Int32Value",
    1,
    "miravolt_api.StandardActionEntity",
  );
  assert.equal(action.reply.Record.WOFormat, reply.report[0].ReportDefinition);
});
