// Organisation administration at the services tier: the user list with its agent, a refused and
// an accepted role change, a disable, a new account answered without "DisplayName", an agent's
// grant answered with a text and the organisation picture read back; every call needs the token.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";
const ORG = "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

// A JSON call; a GET sends its body too, as the client does.
function call(method, path, token, body) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body ?? {});
    const headers = { "content-type": "application/json", "content-length": Buffer.byteLength(text) };
    if (token) headers.authorization = `Bearer ${token}`;
    const req = http.request(server.base + path, { method, headers });
    req.on("error", reject);
    req.on("response", (res) => {
      let data = "";
      res.on("data", (chunk) => (data += chunk));
      res.on("end", () => {
        let json;
        try {
          json = data ? JSON.parse(data) : undefined;
        } catch {
          json = undefined;
        }
        resolve({ status: res.statusCode, text: data, json });
      });
    });
    req.end(text);
  });
}

async function servicesToken() {
  const res = await fetch(server.base + "/identity/connect/token", {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ grant_type: "password", client_id: "miravolt_app", client_secret: SECRET, username: "demo@harbourside.test", password: "demo" }).toString(),
  });
  return (await res.json()).access_token;
}

const users = (token) => call("GET", `/api/accounts/users?OrganisationID=${ORG}&IncludeAgents=true`, token, {});
const byName = (list, name) => list.find((u) => u.DisplayName === name);

describe("organisation users", () => {
  test("lists members and the agent; changes roles and the enabled state", async () => {
    assert.equal((await users(undefined)).status, 401);
    const token = await servicesToken();
    const listed = (await users(token)).json;
    assert.deepEqual(listed.map((u) => u.DisplayName), ["Dana Reyes", "Priya Nair", "Tom Hale", "Lee Ward", "Max Locke", "Ola Berg"]);
    assert.equal(byName(listed, "Tom Hale").Disabled, true);
    assert.notEqual(byName(listed, "Ola Berg").OrganisationID, ORG);
    assert.equal("refuseRoleChange" in byName(listed, "Max Locke"), false);

    const refused = await call("POST", "/api/accounts/set-user-role", token, { Role: "4", UserID: byName(listed, "Max Locke").ID });
    assert.equal(refused.status, 403);
    assert.equal((await call("POST", "/api/accounts/set-user-role", token, { Role: "5", UserID: byName(listed, "Ola Berg").ID })).status, 400);
    assert.equal((await call("POST", "/api/accounts/set-agent-role", token, { UserID: byName(listed, "Ola Berg").ID, Role: "3" })).status, 200);
    assert.equal((await call("POST", "/api/accounts/set-user-role", token, { Role: "5", UserID: byName(listed, "Priya Nair").ID })).status, 200);
    assert.equal((await call("POST", "/api/accounts/disable-user", token, { ID: byName(listed, "Lee Ward").ID, Disabled: "true" })).status, 200);
    const after = (await users(token)).json;
    assert.equal(byName(after, "Ola Berg").Role, 3);
    assert.equal(byName(after, "Priya Nair").Role, 5);
    assert.equal(byName(after, "Lee Ward").Disabled, true);
  });

  test("adds an account, grants an agent access and keeps the organisation's picture", async () => {
    const token = await servicesToken();
    const added = await call("POST", "/api/accounts/add-user", token, { UserName: "new.person@harbourside.test", FirstName: "New", LastName: "Person" });
    assert.equal(added.status, 200);
    assert.equal("DisplayName" in added.json, false);
    assert.equal((await call("POST", "/api/accounts/add-user", token, { UserName: "new.person@harbourside.test", FirstName: "A", LastName: "B" })).status, 409);
    assert.ok(byName((await users(token)).json, "New Person"));

    const granted = await call("POST", "/api/accounts/grant-access-to-organisation", token, { User: "ola.berg@harbourside.test", OrganisationID: "other-org", UserRole: "4" });
    assert.equal(granted.status, 200);
    assert.equal(granted.text, "Access granted to Ola Berg");
    assert.equal((await call("POST", "/api/accounts/grant-access-to-organisation", token, { User: "nobody@x.test", OrganisationID: ORG, UserRole: "4" })).status, 404);

    assert.equal((await call("POST", "/api/accounts/update-organisation-image", token, { Avatar: "data:image/jpeg;base64,AA==" })).status, 200);
    assert.equal((await call("GET", "/api/accounts/organisation", token, { ID: ORG })).json.Avatar, "data:image/jpeg;base64,AA==");
    assert.equal((await call("POST", "/api/accounts/update-organisation-image", token, { Avatar: "" })).status, 200);
    assert.equal((await call("GET", "/api/accounts/organisation", token, { ID: ORG })).json.Avatar, "");
  });
});
