// The demo help desk: its sign-on page takes a services access token and links to the
// tickets, which need none; every request is journaled with its headers.
import assert from "node:assert/strict";
import { after, before, beforeEach, test } from "node:test";
import { servicesToken, startServer } from "./helpers.mjs";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(async () => {
  await server.control("POST", "reset");
  await server.control("DELETE", "journal");
});

test("the sign-on page greets a signed-in user and links to the tickets; without a token it refuses", async () => {
  const token = await servicesToken(server.base);
  const signedIn = await fetch(`${server.base}/api/account/sso/login/oauth2/`, { headers: { authorization: `Bearer ${token}` } });
  assert.equal(signedIn.status, 200);
  const text = await signedIn.text();
  assert.match(text, /Signed in as/);
  assert.match(text, /href="\/helpdesk\/tickets"/);
  assert.doesNotMatch(text, /<script>/, "the link is followed only when the setting asks");
  assert.equal((await fetch(`${server.base}/api/account/sso/login/oauth2/`)).status, 401);
  assert.equal((await fetch(`${server.base}/helpdesk/tickets`)).status, 200);

  const journal = (await server.control("GET", "journal?method=helpdesk")).calls;
  assert.deepEqual(journal.map((entry) => entry.request.path), ["/api/account/sso/login/oauth2/", "/api/account/sso/login/oauth2/", "/helpdesk/tickets"]);
  assert.equal(journal[0].metadata.authorization, `Bearer ${token}`);
  assert.equal(journal[2].metadata.authorization, undefined);
});
