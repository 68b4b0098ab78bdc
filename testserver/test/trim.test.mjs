// The records-management service: status, credentials (with the failing setting), record types
// and the search's filters; and the assets' Find by barcode.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const message = (name) => registry.getMessage(`miravolt_api.${name}`);
const Empty = registry.getMessage("google.protobuf.Empty");

let server;
let headers;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  headers = { authorization: `Bearer ${await server.token()}` };
});

async function call(method, requestType, request, responseType) {
  const reply = await grpcWebCall(
    server.base,
    `/miravolt_api.${method}`,
    toBinary(requestType, fromJson(requestType, request)),
    headers,
  );
  if (reply.trailers["grpc-status"] !== "0") return { status: reply.trailers["grpc-status"], message: decodeURIComponent(reply.trailers["grpc-message"] ?? "") };
  return toJson(responseType, fromBinary(responseType, reply.messages[0] ?? new Uint8Array()));
}

const search = (query) =>
  call("TrimService/SearchTrimDocuments", message("SearchTrimDocumentsQuery"), query, message("TrimDocumentsResponse")).then(
    (r) => (r.TrimDocuments ?? []).map((d) => d.RecordNumber),
  );

test("the status names the user last sent; the setting fails the credentials with its message", async () => {
  const status = () => call("TrimService/CheckTrimStatus", Empty, {}, message("TrimStatusResponse"));
  assert.deepEqual(await status(), { CurrentUser: "trimadmin", DatabaseId: "HR", DatabaseName: "Harbourside Records" });
  await call("TrimService/SendTrimCredentials", message("SendTrimCredentialsQuery"), { UserName: "records", Password: "x" }, Empty);
  assert.equal((await status()).CurrentUser, "records");
  await server.control("PATCH", "settings", { trimCredentialsError: "The records manager refused the account" });
  const refused = await call("TrimService/SendTrimCredentials", message("SendTrimCredentialsQuery"), {}, Empty);
  assert.equal(refused.message, "The records manager refused the account");
});

test("the search filters by number, title word, type and registration dates", async () => {
  assert.equal((await search({})).length, 4);
  assert.deepEqual(await search({ RecordNumber: "24/" }), ["REC/24/0001", "REC/24/0002"]);
  assert.deepEqual(await search({ TitleWord: "warranty" }), ["REC/23/0140"]);
  assert.deepEqual(await search({ RecordType: "Contract" }), ["REC/23/0140"]);
  assert.deepEqual(await search({ DateRegisteredFrom: "2024-01-01T00:00:00Z", DateRegisteredTo: "2024-03-05T00:00:00Z" }), [
    "REC/24/0001",
  ]);
  const types = await call("TrimService/GetRecordTypes", Empty, {}, message("RecordTypesResponse"));
  assert.deepEqual(types.RecordTypes, ["Document", "Contract", "Folder"]);
});

test("the assets' Find honours an EqualTo criterion on v_Assets.Barcode", async () => {
  const find = async (barcode) => {
    const reply = await call(
      "ViewService/Find",
      message("FindQuery"),
      {
        Context: "Assets",
        Criteria: {
          And: true,
          Items: [{ Fields: { Items: [{ FieldName: "v_Assets.Barcode", CompareOperator: "CompareOperator_EqualTo", Value: { stringValue: barcode } }] } }],
        },
      },
      message("FindResult"),
    );
    return (reply.RecordSet?.rows ?? []).map((row) => row.columns[0].objectKeyValue.int32Value);
  };
  assert.deepEqual(await find("12345"), [3]);
  assert.deepEqual(await find("99999"), []);
});
