// The current user sessions of the services tier and the organisations' tenant ids: the live API
// sessions listed with the demo ones, an expired one only on request, the end of a demo session
// by id, and the tenant ids read and replaced per organisation.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";
const ORG = "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10";
const COASTAL = "3f9a1c5e-7b2d-4e6f-8a0c-1d3e5f7a9b55";
const CLIENT = "miravolt_api_harbourside";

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
      res.on("end", () => resolve({ status: res.statusCode, json: data ? JSON.parse(data) : undefined }));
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

const leases = (token, extra = {}) => call("POST", "/api/licences/leases", token, { ClientID: CLIENT, OrganisationID: ORG, ReturnExpired: false, ...extra });

describe("current user sessions", () => {
  test("lists the live API sessions and the demo ones; ends a demo session by id", async () => {
    const token = await servicesToken();
    const own = await server.control("POST", "token", { deviceId: "desk-1" });
    const { status, json } = await leases(token);
    assert.equal(status, 200);
    const mine = json.find((s) => s.ID === own.session_id);
    assert.ok(mine, "the caller's own API session is listed under its session_id");
    assert.equal(mine.DeviceID, "desk-1");
    assert.equal(mine.UserDisplayName, "Dana Reyes");
    assert.ok(json.some((s) => s.ID === "session-okafor-tablet" && s.DatabaseConnection === "harbourside_prod"));
    assert.ok(json.some((s) => s.ID === "session-reyes-laptop" && !("DatabaseConnection" in s)));
    assert.ok(!json.some((s) => s.Expired), "expired sessions are left out");
    assert.ok((await leases(token, { ReturnExpired: true })).json.some((s) => s.Expired));
    assert.deepEqual((await leases(token, { ClientID: "miravolt_api_coastal" })).json, []);
    assert.equal((await call("POST", "/api/licences/leases", "wrong", {})).status, 401);

    const res = await fetch(server.base + "/end_session", {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded", authorization: `Bearer ${own.access_token}` },
      body: "session_id=session-okafor-tablet",
    });
    assert.equal(res.status, 200);
    const after = (await leases(token)).json.map((s) => s.ID);
    assert.ok(!after.includes("session-okafor-tablet"));
    assert.ok(after.includes(own.session_id));
  });
});

describe("tenant ids", () => {
  test("are read and replaced per organisation", async () => {
    const token = await servicesToken();
    const read = (org) => call("GET", `/api/accounts/get-azure-tenant-ids?OrganisationID=${org}`, token, {});
    assert.deepEqual((await read(ORG)).json.TenantIDs, ["9b4f2c1e-6a3d-4e8b-b7c5-1d2e3f4a5b60", "", "2d7a9c4e-1b3f-4a6d-8e0c-5f7a9b1c3d72"]);
    assert.ok((await read(COASTAL)).json.TenantIDs.includes("coastal tenant"));
    assert.deepEqual((await read("")).json.TenantIDs, []);

    const set = (body) => call("POST", "/api/accounts/set-azure-tenant-id", token, body);
    assert.equal((await set({ OrganisationID: ORG, ExternalIdentityProviderOrganisations: [{ TenantID: "a" }, { TenantID: "a" }] })).status, 200);
    assert.deepEqual((await read(ORG)).json.TenantIDs, ["a", "a"]);
    assert.ok((await read(COASTAL)).json.TenantIDs.includes("coastal tenant"), "another organisation's ids stay");
    assert.equal((await set({ OrganisationID: ORG, ExternalIdentityProviderOrganisations: [] })).status, 200);
    assert.deepEqual((await read(ORG)).json.TenantIDs, []);
    assert.equal((await set({ OrganisationID: ORG, ExternalIdentityProviderOrganisations: [{ ID: "x" }] })).status, 400);
    assert.equal((await set({ ExternalIdentityProviderOrganisations: [] })).status, 400);
  });
});
