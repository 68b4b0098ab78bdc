// The workflow commands of actions and requests: work orders issued and reversed, approval
// requests, the e-mail jobs, and the organisation assignment histories.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);

const fixture = resetServerEachTest();

async function send(path, type, body) {
  const requestSchema = message(type);
  return grpcWebCall(fixture.server.base, `/miravolt_api.${path}`, toBinary(requestSchema, fromJson(requestSchema, body)), fixture.auth);
}
const ok = (answer) => assert.equal(answer.trailers["grpc-status"], "0", answer.trailers["grpc-message"]);
const refused = (answer) => assert.notEqual(answer.trailers["grpc-status"], "0");

test("a work order is issued once as a job and reversed once", async () => {
  const issued = await send("ActionService/IssueWorkOrder", "IssueWorkOrderCommand", { ActionID: 4 });
  ok(issued);
  assert.ok(fromBinary(message("IssueWorkOrderResult"), issued.messages[0]).jobKey.jobId);
  refused(await send("ActionService/IssueWorkOrder", "IssueWorkOrderCommand", { ActionID: 4 }));
  refused(await send("ActionService/IssueWorkOrder", "IssueWorkOrderCommand", { ActionID: 999 }));
  ok(await send("ActionService/ReverseWorkOrder", "ReverseWorkOrderCommand", { ActionID: 4 }));
  refused(await send("ActionService/ReverseWorkOrder", "ReverseWorkOrderCommand", { ActionID: 4 }));
  // The demo's issued action.
  ok(await send("ActionService/ReverseWorkOrder", "ReverseWorkOrderCommand", { ActionID: 2 }));
});

test("an approval is requested once per action", async () => {
  ok(await send("ActionService/RequestApproval", "RequestApprovalCommand", { ActionID: 4 }));
  refused(await send("ActionService/RequestApproval", "RequestApprovalCommand", { ActionID: 4 }));
  refused(await send("ActionService/RequestApproval", "RequestApprovalCommand", { ActionID: 2 }));
});

test("each e-mail call answers a job", async () => {
  for (const path of ["ActionService/SendEmailForAction", "RequestService/SendEmailForRequest", "ReportService/SendEmailForReport"]) {
    const answer = await send(path, "SendEmailCommand", { ObjectID: 1 });
    ok(answer);
    assert.ok(fromBinary(message("SendEmailResult"), answer.messages[0]).jobKey.jobId, path);
  }
});

test("the assignment histories list two rows each", async () => {
  for (const [context, type, first] of [
    ["OBSHistoryForRequest", "ObjectType_Request", "Water Services"],
    ["OBSHistoryForAction", "ObjectType_Action", "Facilities"],
  ]) {
    const answer = await send("ViewService/Find", "FindQuery", {
      Context: context,
      ParameterObjectKey: { objectType: type, int32Value: 1 },
    });
    ok(answer);
    const set = fromBinary(message("FindResult"), answer.messages[0]).RecordSet;
    assert.equal(set.rows.length, 2, context);
    assert.equal(set.rows[0].columns[0].AnyvalueOneof.value, first);
  }
});

test("a work order's proposal names the action by its own description", async () => {
  const described = async (id) => {
    const answer = await send("ActionService/ListWorkOrders", "ListWorkOrdersQuery", { ActionID: id });
    ok(answer);
    return fromBinary(message("ListWorkOrdersResult"), answer.messages[0]).ActionDescription;
  };
  assert.equal(await described(1), "Quarterly pump service");
  assert.equal(await described(4), "Exercise valve");
  assert.equal(await described(999), "Action 999");
});
