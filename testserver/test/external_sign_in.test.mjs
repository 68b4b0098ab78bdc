// The external sign-in chain of the second listener: challenge, provider stand-in, return,
// success page with a code the token endpoint redeems once, and the outcome variants.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";

let server;
let signIn;
before(async () => {
  server = await startServer(["--signin-port", "0"]);
  signIn = (await server.control("GET", "info")).signInAddress;
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

function challenge(deviceId = "Dev") {
  const forValue = Buffer.from(`client_id=miravolt_app&device_id=${deviceId}`).toString("base64");
  return `${signIn}/External/Challenge?scheme=OpenIdConnect&for=${encodeURIComponent(forValue)}`;
}

// Follows the redirects by hand; answers the addresses visited and the last answer.
async function follow(start, headers = {}) {
  const visited = [start];
  let url = start;
  for (let hop = 0; hop < 10; hop++) {
    const res = await fetch(url, { redirect: "manual", headers });
    if (res.status !== 302) return { visited, status: res.status, text: await res.text() };
    url = new URL(res.headers.get("location"), url).toString();
    visited.push(url);
  }
  throw new Error("too many redirects");
}

describe("external sign-in", () => {
  test("the chain ends at the success page with a code redeemed once", async () => {
    assert.ok(signIn && signIn !== server.base, "a second origin");
    const { visited, status } = await follow(challenge());
    assert.equal(status, 200);
    const paths = visited.map((v) => new URL(v).origin + new URL(v).pathname);
    assert.deepEqual(paths, [
      `${signIn}/External/Challenge`,
      `${server.base}/provider/authorize`,
      `${signIn}/signin-microsoft`,
      `${signIn}/AuthenticateApp`,
    ]);
    const code = new URL(visited.at(-1)).searchParams.get("code");
    assert.ok(code);
    const grant = new URLSearchParams({ grant_type: "authorization_code", code, client_id: "miravolt_app", client_secret: SECRET, redirect_uri: signIn });
    const token = (body) => fetch(`${signIn}/identity/connect/token`, { method: "POST", headers: { "content-type": "application/x-www-form-urlencoded" }, body });
    const first = await token(grant.toString());
    assert.equal(first.status, 200);
    assert.ok((await first.json()).access_token);
    assert.equal((await token(grant.toString())).status, 400, "once only");
  });

  test("a challenge that is not the client's is refused", async () => {
    const bad = Buffer.from("client_id=other&device_id=x").toString("base64");
    for (const url of [`${signIn}/External/Challenge?scheme=Other&for=${encodeURIComponent(Buffer.from("client_id=miravolt_app&device_id=x").toString("base64"))}`,
      `${signIn}/External/Challenge?scheme=OpenIdConnect&for=${encodeURIComponent(bad)}`,
      `${signIn}/External/Challenge?scheme=OpenIdConnect`]) {
      assert.equal((await fetch(url, { redirect: "manual" })).status, 400, url);
    }
  });

  test("the challenge sets a cookie and the journal keeps the request headers", async () => {
    const res = await fetch(challenge(), { redirect: "manual" });
    assert.match(res.headers.get("set-cookie"), /^identity_flow=/);
    await fetch(challenge(), { redirect: "manual", headers: { cookie: "identity_flow=abc" } });
    const calls = (await server.control("GET", "journal?method=" + encodeURIComponent("GET /External/Challenge"))).calls;
    assert.equal(calls.length, 2);
    assert.equal(calls[0].metadata.cookie, undefined);
    assert.equal(calls[1].metadata.cookie, "identity_flow=abc");
  });

  test("the outcome settings end the chain elsewhere", async () => {
    for (const [outcome, path, query] of [["failed", "/signin-oidc", ""], ["nocode", "/AuthenticateApp", ""], ["home", "/", ""]]) {
      await server.control("PATCH", "settings", { externalSignIn: outcome });
      const { visited, status } = await follow(challenge());
      const last = new URL(visited.at(-1));
      assert.equal(status, 200, outcome);
      assert.equal(last.origin, signIn, outcome);
      assert.equal(last.pathname, path, outcome);
      assert.equal(last.search, query, outcome);
    }
  });
});
