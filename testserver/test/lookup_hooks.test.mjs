// The demo look-up hooks: each answer by name, and the journal of the posted bodies.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startServer } from "./helpers.mjs";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());

async function post(answer, body = { username: "demo", id: 1, current: {}, original: {} }) {
  const res = await fetch(`${server.base}/hooks/lookup/${answer}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: res.status, text: await res.text() };
}

test("the look-up answers: tables, a message, errors and malformed bodies", async () => {
  const one = JSON.parse((await post("one-group")).text);
  assert.equal(one.RecordSet.rows.length, 3);
  assert.equal(one.RecordSet.rows[1].columns[3].__Default, true);
  const two = JSON.parse((await post("two-groups")).text);
  assert.deepEqual([...new Set(two.RecordSet.rows.map((row) => row.group))].sort(), [0, 1]);
  assert.equal(JSON.parse((await post("message")).text).message, "Values from the demo hook");
  const text = await post("error-text");
  assert.equal(text.status, 400);
  assert.equal(JSON.parse(text.text).error, "No values for this record");
  assert.equal(JSON.parse((await post("error-object")).text).error.message, "The hook is not configured");
  assert.throws(() => JSON.parse(""));
  assert.equal((await post("not-json")).text, "plain text, not JSON");
  assert.equal(typeof JSON.parse((await post("wrong-types")).text).RecordSet, "string");
  assert.equal((await post("empty")).text, "");
  assert.equal((await post("unknown")).status, 404);
});

test("the posted bodies land in the journal", async () => {
  await server.control("POST", "journal/reset");
  await post("one-group", { username: "demo@harbourside.test", id: 12, current: { A: "" }, original: { A: "x" } });
  const { calls } = await server.control("GET", "journal?method=POST%20/hooks/lookup/one-group");
  assert.equal(calls.length, 1);
  assert.deepEqual(Object.keys(calls[0].request), ["username", "id", "current", "original"]);
  assert.equal(calls[0].request.id, 12);
});
