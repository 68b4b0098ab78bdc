// The document download endpoints: the token, the key order, the bytes and the faults.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { startServer } from "./helpers.mjs";

let server;
let token;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  token = await server.token();
});

const query = (id, access = token) => `object_type=Asset&document_id=${id}&access_token=${encodeURIComponent(access)}&object_id=3`;

test("the demo documents are served with their length to an API session's token", async () => {
  const pdf = await fetch(`${server.base}/download/document?${query(1)}`);
  assert.equal(pdf.status, 200);
  assert.equal(pdf.headers.get("content-length"), "2048");
  const bytes = Buffer.from(await pdf.arrayBuffer());
  assert.equal(bytes.subarray(0, 5).toString(), "%PDF-");
  const png = await fetch(`${server.base}/download/thumbnail?${query(1)}`);
  assert.equal(png.headers.get("content-type"), "image/png");
  assert.equal((await png.arrayBuffer()).byteLength, 69);
});

test("a wrong token, another key order or an unknown document is refused", async () => {
  assert.equal((await fetch(`${server.base}/download/document?${query(1, "nope")}`)).status, 401);
  const reordered = `document_id=1&object_type=Asset&access_token=${encodeURIComponent(token)}&object_id=3`;
  assert.equal((await fetch(`${server.base}/download/document?${reordered}`)).status, 400);
  assert.equal((await fetch(`${server.base}/download/document?${query(77)}`)).status, 404);
});

test("faults answer 404 or 500, drop the length or cut the body", async () => {
  await server.control("POST", "faults", [
    { method: "/download/document", kind: "http404" },
    { method: "/download/document", kind: "http500" },
    { method: "/download/document", kind: "chunked" },
    { method: "/download/document", kind: "cutBody" },
  ]);
  assert.equal((await fetch(`${server.base}/download/document?${query(1)}`)).status, 404);
  assert.equal((await fetch(`${server.base}/download/document?${query(1)}`)).status, 500);
  const chunked = await fetch(`${server.base}/download/document?${query(1)}`);
  assert.equal(chunked.headers.get("content-length"), null);
  assert.equal((await chunked.arrayBuffer()).byteLength, 2048);
  const cut = await fetch(`${server.base}/download/document?${query(1)}`);
  await assert.rejects(cut.arrayBuffer());
});
