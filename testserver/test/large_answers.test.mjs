// Answers of a chosen size: announced or chunked, any method, bad sizes refused.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startServer } from "./helpers.mjs";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

test("the answer has the bytes asked for, with a length unless chunked", async () => {
  const announced = await fetch(`${server.base}/large-answer?bytes=3000000`);
  assert.equal(announced.headers.get("content-length"), "3000000");
  const bytes = Buffer.from(await announced.arrayBuffer());
  assert.equal(bytes.length, 3000000);
  assert.ok(bytes.every((b) => b === 0x78));
  const chunked = await fetch(`${server.base}/large-answer?bytes=5&chunked=1`, { method: "POST", body: "{}" });
  assert.equal(chunked.headers.get("content-length"), null);
  assert.equal(await chunked.text(), "xxxxx");
  for (const bad of ["-1", "1.5", "x", String(600 * 1024 * 1024)])
    assert.equal((await fetch(`${server.base}/large-answer?bytes=${bad}`)).status, 400, bad);
});
