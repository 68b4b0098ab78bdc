// The device leases of the services tier: the list of one application's leases, the end of
// one lease, and the lease an application's sign-in adds.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";
const ORG = "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10";
const APP = { ID: "e4b1a7c3-2d6f-4e08-b9a1-7f3c5d2e8b33", ClientID: "miravolt_api_harbourside" };
const DATABASE = "c9d8e7f6-1a2b-4c3d-8e4f-5a6b7c8d9e44";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

async function form(path, fields, headers = {}) {
  const res = await fetch(server.base + path, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded", ...headers },
    body: new URLSearchParams(fields).toString(),
  });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : undefined };
}

function post(path, token, body) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const req = http.request(server.base + path, {
      method: "POST",
      headers: { "content-type": "application/json", "content-length": Buffer.byteLength(text), authorization: `Bearer ${token}` },
    });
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
  const grant = { grant_type: "password", client_id: "miravolt_app", client_secret: SECRET, username: "demo@harbourside.test", password: "demo" };
  return (await form("/identity/connect/token", grant)).json.access_token;
}

const listLeases = (token) => post("/api/licences/devices", token, { ClientID: APP.ClientID, OrganisationID: ORG, ReturnExpired: false });

describe("device leases", () => {
  test("lists the application's leases, ends one by id, and refuses an unknown id", async () => {
    const token = await servicesToken();
    const { status, json } = await listLeases(token);
    assert.equal(status, 200);
    const devices = json.map((l) => l.DeviceID);
    assert.ok(devices.includes("desktop-7"), "the desktop sign-in is listed too; the client drops it");
    assert.ok(json.some((l) => l.Expired && l.TimeRemainingInMinutes < 0));
    assert.ok(json.some((l) => l.DatabaseConnection === null));
    assert.ok(json.some((l) => l.ID === ""));

    assert.equal((await post("/api/licences/end-lease", token, { ID: "lease-reports" })).status, 200);
    assert.ok(!(await listLeases(token)).json.some((l) => l.ID === "lease-reports"));
    assert.equal((await post("/api/licences/end-lease", token, { ID: "lease-reports" })).status, 404);
    assert.equal((await post("/api/licences/end-lease", token, { ID: "" })).status, 404);
    assert.equal((await post("/api/licences/devices", "wrong", {})).status, 401);
  });

  test("an application's sign-in adds a lease with the lifetime it asked for", async () => {
    const token = await servicesToken();
    const profile = await new Promise((resolve) =>
      http.get(server.base + "/profile/info", { headers: { authorization: `Bearer ${token}` } }, (res) => {
        let data = "";
        res.on("data", (c) => (data += c));
        res.on("end", () => resolve(JSON.parse(data)));
      }),
    );
    const device = `app/${ORG}/Reports/2.0`;
    const code = (
      await post("/sessions/get-auth-code", token, { AppID: APP.ID, DeviceID: device, DatabaseID: DATABASE, UserID: profile.ID, ForNewDevice: true, ExpiryInMinutes: 259200 })
    ).json;
    const exchanged = await form("/auth", { code: code.AuthCode, redirect_uri: code.RedirectURI }, { "X-DeviceID": "this-computer" });
    assert.equal(exchanged.status, 200);
    const added = (await listLeases(token)).json.find((l) => l.DeviceID === device);
    assert.ok(added, "the new lease is listed");
    assert.equal(added.TimeRemainingInMinutes, 259200);
    assert.equal(added.Expired, false);
  });

  test("the services session ends at /api/accounts/end-session", async () => {
    const token = await servicesToken();
    assert.equal((await post("/api/accounts/end-session", token, {})).status, 200);
    assert.equal((await listLeases(token)).status, 401);
  });
});
