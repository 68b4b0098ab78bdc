// The proposed e-mails: an action's with an HTML body, a request's with a delta body, and an
// unknown object refused.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, resetServerEachTest, schema } from "./helpers.mjs";

const registry = schema();
const fixture = resetServerEachTest();

async function proposal(service, type, id) {
  const command = registry.getMessage("miravolt_api.GetEmailDataForObjectCommand");
  const reply = await grpcWebCall(
    fixture.server.base,
    `/miravolt_api.${service}`,
    toBinary(command, fromJson(command, { ObjectKey: { objectType: type, int32Value: id } })),
    fixture.auth,
  );
  const result = registry.getMessage("miravolt_api.GetEmailDataForObjectResult");
  return {
    status: reply.trailers["grpc-status"],
    data: reply.messages[0] ? toJson(result, fromBinary(result, reply.messages[0])).Data : undefined,
  };
}

test("an action's proposal has an HTML body and a request's a delta body", async () => {
  const action = await proposal("ActionService/GetEmailDataForAction", "ObjectType_Action", 1);
  assert.equal(action.status, "0");
  assert.equal(action.data.EmailAddress, "works@harbourside.test");
  assert.match(action.data.Text, /^<p>.*<b>Quarterly pump service<\/b>/);
  const request = await proposal("RequestService/GetEmailDataForRequest", "ObjectType_Request", 1);
  assert.equal(request.status, "0");
  assert.equal(JSON.parse(request.data.Text)[0].attributes.bold, true);
});

test("an object the demo does not hold is not found", async () => {
  const missing = await proposal("ActionService/GetEmailDataForAction", "ObjectType_Action", 999);
  assert.equal(missing.status, "5");
});
