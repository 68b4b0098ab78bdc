// The bundle's Headers (lib/fixture_headers.mjs) against node's own, the one connect would
// otherwise use: the same steps give the same answers, the same lists and the same errors.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Headers as FixtureHeaders } from "../lib/fixture_headers.mjs";

// What a set of headers shows: each name's get() and has(), the listed pairs, Set-Cookie's lines.
function shown(headers, names) {
  const seen = {};
  for (const name of names) seen[name] = [headers.get(name), headers.has(name)];
  const each = [];
  headers.forEach((value, name, self) => each.push([name, value, self === headers]));
  return { tag: Object.prototype.toString.call(headers), seen, entries: [...headers], keys: [...headers.keys()], values: [...headers.values()], each, cookies: headers.getSetCookie() };
}

// Runs `steps` on a Headers of each kind; an error stands for its kind (TypeError) alone.
function outcome(Kind, init, steps) {
  try {
    const headers = init === undefined ? new Kind() : new Kind(typeof init === "function" ? init(Kind) : init);
    for (const [method, ...args] of steps) headers[method](...args);
    return shown(headers, ["content-type", "Content-Type", "grpc-status", "set-cookie", "x-a", "absent"]);
  } catch (e) {
    return { error: e.constructor.name };
  }
}

const cases = [
  ["empty", undefined, []],
  ["a record, names in mixed case", { "Content-Type": "application/grpc-web+proto", "X-A": "1" }, []],
  ["pairs, a name twice", [["x-a", "1"], ["X-A", "2"], ["grpc-status", "0"]], []],
  ["another Headers", (Kind) => new Kind([["x-a", "1"], ["set-cookie", "a=1"], ["set-cookie", "b=2"]]), []],
  ["append joins, set replaces", undefined, [["append", "x-a", "1"], ["append", "x-a", "2"], ["set", "grpc-status", "3"], ["set", "Grpc-Status", "0"]]],
  ["Set-Cookie lines stay apart", undefined, [["append", "Set-Cookie", "a=1"], ["append", "set-cookie", "b=2; Path=/"], ["append", "x-a", "v"]]],
  ["set replaces Set-Cookie's lines", [["set-cookie", "a=1"], ["set-cookie", "b=2"]], [["set", "set-cookie", "c=3"]]],
  ["delete in any case", { "x-a": "1", "content-type": "text/plain" }, [["delete", "X-A"], ["delete", "absent"]]],
  ["values lose their edge whitespace", undefined, [["append", "x-a", " \t padded\t "], ["set", "content-type", "\r\n text/plain \n"]]],
  ["inner whitespace and commas stay", undefined, [["append", "x-a", "a,  b\tc"], ["append", "x-a", ""]]],
  ["names listed by their code units", { zeta: "1", "x-a": "2", Alpha: "3", "grpc-status": "4", "grpc-message": "m", "-b": "5" }, []],
  ["values that are not strings", { "x-a": 5 }, [["append", "grpc-status", 0], ["append", "x-a", true]]],
  ["bytes above ASCII", undefined, [["append", "x-a", "caf\u00e9"]]],
  ["a name that is not a token", undefined, [["append", "bad name", "1"]]],
  ["an empty name", undefined, [["set", "", "1"]]],
  ["a value with a line break", undefined, [["set", "x-a", "a\r\nb"]]],
  ["a value with a NUL", undefined, [["append", "x-a", "a\0b"]]],
  ["a value beyond Latin-1", undefined, [["append", "x-a", "\u2603"]]],
  ["get with a bad name", undefined, [["get", "a b"]]],
  ["a pair of three", [["x-a", "1", "2"]], []],
  ["a pair of one", [["x-a"]], []],
  ["an init that is not an object", "x-a", []],
];

test("the bundle's Headers answers as node's own does", () => {
  for (const [name, init, steps] of cases) {
    assert.deepEqual(outcome(FixtureHeaders, init, steps), outcome(globalThis.Headers, init, steps), name);
  }
});
