// The integration flows of the services tier: one demo flow per product id of the demo
// organisation with a parameter of each kind, in order, replaced whole by an update; other
// organisations and malformed flows are refused, and a reset restores the demo flow.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";
const ORG = "6d0c2f7e-3b8a-4c41-9a55-0f5e2d1c7a10";
const CIVICA = "E49F8856-19DC-4617-BD56-5E881CDB4C4B";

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

describe("integration flows", () => {
  test("a demo flow per product id, replaced by an update, restored by a reset", async () => {
    const token = await servicesToken();
    const read = (org, product) => call("GET", `/api/azureservices/get-azure-flow?OrganisationId=${org}&ProductId=${product}`, token, {});
    const first = await read(ORG, CIVICA);
    assert.equal(first.status, 200);
    const flow = first.json;
    assert.equal(flow.IsEnabled, false);
    assert.deepEqual(Object.keys(flow.Parameters), ["CustomerName", "SendNotifications", "BatchSize", "LastRun", "InternalKey", "ApiAddress", "ApiToken", "EndpointPath"]);
    assert.equal(flow.Parameters.InternalKey.metadata.exemptFromForm, "TRUE");
    assert.equal(flow.Parameters.ApiAddress.metadata.fieldType, "APIAddressGetter");
    assert.equal(flow.Parameters.LastRun.value, null);
    assert.ok(!("description" in flow.Parameters.EndpointPath));
    assert.equal((await read("other-org", CIVICA)).status, 400);
    assert.equal((await call("GET", `/api/azureservices/get-azure-flow?OrganisationId=${ORG}&ProductId=${CIVICA}`, "wrong", {})).status, 401);

    const update = (body) => call("POST", "/api/azureservices/update-azure-flow", token, body);
    const changed = { ...flow, IsEnabled: true, Parameters: { ...flow.Parameters, CustomerName: { value: "Renamed" } } };
    assert.equal((await update({ OrganisationId: ORG, Flow: changed })).status, 200);
    assert.deepEqual((await read(ORG, CIVICA.toLowerCase())).json, changed);
    const other = (await read(ORG, "f46ca181-45fc-48d6-9494-acec7d44960d")).json;
    assert.equal(other.Parameters.CustomerName.value, "Harbourside Council", "another product's flow stays");
    assert.equal((await update({ OrganisationId: ORG, Flow: { ...changed, Parameters: [] } })).status, 400);
    assert.equal((await update({ OrganisationId: "other-org", Flow: changed })).status, 400);

    await server.control("POST", "reset");
    assert.equal((await read(ORG, CIVICA)).json.IsEnabled, false);
  });
});
