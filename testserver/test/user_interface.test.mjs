// The user interface of ExtensionService: the demo user's three assets, replaced by a write,
// per user, restored by a reset.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { fromBinary, fromJson, toBinary, toJson } from "@bufbuild/protobuf";
import { grpcWebCall, schema, startServer } from "./helpers.mjs";

const registry = schema();
const Empty = registry.getMessage("google.protobuf.Empty");
const Ids = registry.getMessage("miravolt_api.UserInterfaceIds");

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

const auth = async (username) => ({ authorization: `Bearer ${await server.token(username)}` });

async function read(headers) {
  const reply = await grpcWebCall(server.base, "/miravolt_api.ExtensionService/ReadFromUserInterface", toBinary(Empty, fromJson(Empty, {})), headers);
  assert.equal(reply.trailers["grpc-status"], "0");
  return toJson(Ids, fromBinary(Ids, reply.messages[0] ?? new Uint8Array())).items ?? [];
}

test("the demo user reads three assets; a write replaces them for that user only; a reset restores them", async () => {
  const demo = await auth();
  assert.deepEqual(await read(demo), [3, 4, 5]);
  assert.deepEqual(await read(await auth("contractor@harbourside.test")), []);
  const written = await grpcWebCall(server.base, "/miravolt_api.ExtensionService/WriteToUserInterface", toBinary(Ids, fromJson(Ids, { items: [7] })), demo);
  assert.equal(written.trailers["grpc-status"], "0");
  assert.deepEqual(await read(demo), [7]);
  assert.deepEqual(await read(await auth("contractor@harbourside.test")), []);
  await server.control("POST", "reset");
  assert.deepEqual(await read(await auth()), [3, 4, 5]);
});
