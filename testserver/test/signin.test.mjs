// The services tier's token grants and JSON records, and the API tier's
// "/auth" exchange, walked the way the client signs in.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, beforeEach, describe, test } from "node:test";
import { create, toBinary } from "@bufbuild/protobuf";
import { Int32ValueSchema } from "@bufbuild/protobuf/wkt";
import { decodeJwt } from "jose";
import { grpcWebCall, startServer } from "./helpers.mjs";

const SECRET = "0f8fad5b-d9cb-469f-a165-70867728950e";
const USER = "demo@harbourside.test";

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
    redirect: "manual",
  });
  const text = await res.text();
  return { status: res.status, headers: res.headers, json: text ? JSON.parse(text) : undefined };
}

// node:http rather than fetch: the client sends its GET requests with a JSON body "{}".
function jsonCall(method, path, token, body = {}) {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const req = http.request(server.base + path, {
      method,
      headers: { "content-type": "application/json", "content-length": Buffer.byteLength(text), authorization: `Bearer ${token}` },
    });
    req.on("error", reject);
    req.on("response", (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const answer = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode, json: answer ? JSON.parse(answer) : undefined });
      });
    });
    req.end(text);
  });
}

// The body keys of the password grant, in the order the client writes them.
function passwordGrant(password = "demo") {
  return {
    grant_type: "password",
    username: USER,
    password,
    client_id: "miravolt_app",
    client_secret: SECRET,
    redirect_uri: `${server.base}/auth`,
    scope: "console",
  };
}

describe("token endpoint", () => {
  test("the password grant answers an access token, its lifetime and a refresh token", async () => {
    const { status, json } = await form("/identity/connect/token", passwordGrant());
    assert.equal(status, 200);
    assert.equal(typeof json.access_token, "string");
    assert.ok(Number.isInteger(json.expires_in) && json.expires_in > 0);
    assert.equal(typeof json.refresh_token, "string");
  });

  test("a wrong password answers 400 invalid_grant with 'invalid credentials'", async () => {
    for (const grant of [passwordGrant("wrong"), { ...passwordGrant(), username: "nobody@harbourside.test" }]) {
      const { status, json } = await form("/identity/connect/token", grant);
      assert.equal(status, 400);
      assert.deepEqual(json, { error: "invalid_grant", error_description: "invalid credentials" });
    }
  });

  test("a wrong client is refused", async () => {
    for (const change of [{ client_id: "someone_else" }, { client_secret: "not-a-guid" }]) {
      const { status, json } = await form("/identity/connect/token", { ...passwordGrant(), ...change });
      assert.ok(status === 400 || status === 401, JSON.stringify(json));
      assert.equal(json.error, "invalid_client");
    }
  });

  test("the refresh grant issues a new access token, and a refresh token works once", async () => {
    const first = (await form("/identity/connect/token", passwordGrant())).json;
    const refresh = {
      grant_type: "refresh_token",
      refresh_token: first.refresh_token,
      client_id: "miravolt_app",
      client_secret: SECRET,
      redirect_uri: `${server.base}/auth`,
      scope: "console",
    };
    const second = await form("/identity/connect/token", refresh);
    assert.equal(second.status, 200);
    assert.notEqual(second.json.access_token, first.access_token);
    assert.ok(second.json.refresh_token);
    const profile = await jsonCall("GET", "/profile/info", second.json.access_token);
    assert.equal(profile.status, 200);
    const again = await form("/identity/connect/token", refresh);
    assert.equal(again.status, 400);
    assert.equal(again.json.error, "invalid_grant");
  });

  test("the authorization-code grant accepts a code from the authorize endpoint once only", async () => {
    const redirect = server.base;
    const query = new URLSearchParams({ client_id: "miravolt_app", response_type: "code", redirect_uri: redirect, username: USER, password: "demo" });
    const res = await fetch(`${server.base}/identity/connect/authorize?${query}`, { redirect: "manual" });
    assert.equal(res.status, 302);
    const code = new URL(res.headers.get("location")).searchParams.get("code");
    assert.ok(code);
    const grant = { grant_type: "authorization_code", code, client_id: "miravolt_app", client_secret: SECRET, redirect_uri: redirect };
    const first = await form("/identity/connect/token", grant);
    assert.equal(first.status, 200);
    assert.ok(first.json.access_token && first.json.refresh_token);
    const second = await form("/identity/connect/token", grant);
    assert.equal(second.status, 400);
    assert.equal(second.json.error, "invalid_grant");
    const unknown = await form("/identity/connect/token", { ...grant, code: "made-up" });
    assert.equal(unknown.status, 400);
  });

  test("the authorize endpoint refuses wrong credentials", async () => {
    const query = new URLSearchParams({ client_id: "miravolt_app", response_type: "code", redirect_uri: server.base, username: USER, password: "x" });
    const res = await fetch(`${server.base}/identity/connect/authorize?${query}`, { redirect: "manual" });
    assert.notEqual(res.status, 302);
  });
});

// The keys of each record, in the order the client's records write them.
const APPLICATION_KEYS = ["ID", "ClientID", "ResourceServer", "Name", "VersionNo", "Owner", "AvailableByGrant", "OrganisationID", "OrganisationName", "IsPreferredInstance"];
const DATABASE_KEYS = ["ID", "ConnectionName", "OrganisationID", "OrganisationName", "IsPreferredDatabase"];
const PROFILE_KEYS = ["ID", "Username", "FirstName", "LastName", "OrganisationID", "OrganisationName", "ProfilePicture", "DisplayName", "Role", "SupportUser"];

describe("services-tier records", () => {
  let token;
  beforeEach(async () => {
    token = (await form("/identity/connect/token", passwordGrant())).json.access_token;
  });

  test("both address forms answer the same records with exactly their keys", async () => {
    for (const [envPath, profilePath] of [
      ["/sessions/select-environment-model", "/sessions/profile-info"],
      ["/api/accounts/select-environment-model", "/profile/info"],
    ]) {
      const env = await jsonCall("POST", envPath, token, { ImplementationName: "miravolt_api" });
      assert.equal(env.status, 200);
      assert.deepEqual(Object.keys(env.json), ["RegisteredApplications", "RegisteredDatabases"]);
      assert.deepEqual(Object.keys(env.json.RegisteredApplications[0]), APPLICATION_KEYS);
      assert.deepEqual(Object.keys(env.json.RegisteredDatabases[0]), DATABASE_KEYS);
      assert.equal(env.json.RegisteredApplications[0].ResourceServer, server.base);
      const profile = await jsonCall("GET", profilePath, token);
      assert.deepEqual(Object.keys(profile.json), PROFILE_KEYS);
      assert.equal(profile.json.Username, USER);
      assert.ok(Number.isInteger(profile.json.Role));
    }
    const org = await jsonCall("GET", "/api/accounts/organisation", token);
    assert.deepEqual(Object.keys(org.json), ["ID", "Name", "Avatar"]);
  });

  test("after a reset with sessions, new tokens are accepted and old ones are not", async () => {
    await server.control("POST", "reset?sessions=1");
    assert.equal((await jsonCall("GET", "/api/accounts/organisation", token)).status, 401);
    const fresh = (await form("/identity/connect/token", passwordGrant())).json.access_token;
    assert.equal((await jsonCall("GET", "/api/accounts/organisation", fresh)).status, 200);
  });

  test("the endpoints need a services token", async () => {
    for (const [method, path] of [["POST", "/sessions/select-environment-model"], ["POST", "/sessions/get-auth-code"], ["GET", "/profile/info"]]) {
      assert.equal((await jsonCall(method, path, "nope")).status, 401, path);
    }
  });

  test("a profile update is read back", async () => {
    const changed = await jsonCall("POST", "/profile/info", token, { FirstName: "Dani", LastName: "Reyes", ProfilePicture: "data:image/jpeg;base64,AAAA" });
    assert.equal(changed.status, 200);
    const profile = await jsonCall("GET", "/profile/info", token);
    assert.equal(profile.json.FirstName, "Dani");
    assert.equal(profile.json.ProfilePicture, "data:image/jpeg;base64,AAAA");
  });
});

describe("API tier sign-in", () => {
  async function authCode(token, overrides = {}) {
    const env = (await jsonCall("POST", "/sessions/select-environment-model", token, { ImplementationName: "miravolt_api" })).json;
    const profile = (await jsonCall("GET", "/sessions/profile-info", token)).json;
    return jsonCall("POST", "/sessions/get-auth-code", token, {
      AppID: env.RegisteredApplications[0].ID,
      DeviceID: "device-1/1.2.3",
      DatabaseID: env.RegisteredDatabases[0].ID,
      UserID: profile.ID,
      ForNewDevice: true,
      ExpiryInMinutes: null,
      ...overrides,
    });
  }

  async function signIn(username = USER, password = "demo") {
    const token = (await form("/identity/connect/token", { ...passwordGrant(password), username })).json.access_token;
    const code = await authCode(token);
    assert.equal(code.status, 200);
    assert.deepEqual(Object.keys(code.json), ["AuthCode", "ResourceServer", "RedirectURI"]);
    return code.json;
  }

  const exchange = (code) => form("/auth", { code: code.AuthCode, redirect_uri: code.RedirectURI }, { "X-DeviceID": "device-1" });
  const getAsset = (token) =>
    grpcWebCall(server.base, "/miravolt_api.AssetService/GetAsset", toBinary(Int32ValueSchema, create(Int32ValueSchema, { value: 1 })), {
      authorization: `Bearer ${token}`,
    });

  test("/auth exchanges a code for an access token and an id token with the summary's claims", async () => {
    const { status, json } = await exchange(await signIn());
    assert.equal(status, 200);
    assert.ok(json.access_token);
    assert.ok(Number.isInteger(json.expires_in));
    assert.equal(json.id_token.split(".").length, 3);
    const claims = decodeJwt(json.id_token);
    assert.equal(claims.sub, USER);
    assert.equal(claims.name, "Dana Reyes");
    assert.equal(claims.database_name, "harbourside_prod");
    assert.equal(claims.database_user, "DREYES");
    assert.equal(String(claims.is_admin).toLowerCase(), "true");
    for (const key of ["knowledge_base_permission", "code_permission", "request_permission", "asset_valuation_permission", "resource_permission", "session_id"]) {
      assert.equal(typeof claims[key], "string", key);
    }
    assert.equal(claims.contractor_id, undefined);
    assert.equal((await getAsset(json.access_token)).trailers["grpc-status"], "0");
  });

  test("a reused, unknown or mismatched code is refused", async () => {
    const code = await signIn();
    assert.equal((await exchange(code)).status, 200);
    const reused = await exchange(code);
    assert.equal(reused.status, 400);
    assert.equal(reused.json.error, "invalid_grant");
    assert.equal((await exchange({ ...code, AuthCode: "unknown" })).json.error, "invalid_grant");
    const other = await signIn();
    assert.equal((await exchange({ ...other, RedirectURI: "http://127.0.0.1:1/auth" })).json.error, "invalid_grant");
  });

  test("a code is issued only for the offered application, database and signed-in user", async () => {
    const token = (await form("/identity/connect/token", passwordGrant())).json.access_token;
    for (const field of ["AppID", "DatabaseID", "UserID"]) {
      const res = await authCode(token, { [field]: "00000000-0000-0000-0000-000000000000" });
      assert.ok(res.status >= 400, field);
    }
  });

  test("settings and per-user claims reach the id token and the application record", async () => {
    await server.control("PATCH", "settings", { apiVersion: "4.3.0", permissions: { resource_permission: "No Access" } });
    const contractor = decodeJwt((await exchange(await signIn("contractor@harbourside.test", "contractor"))).json.id_token);
    assert.equal(contractor.contractor_id, "2");
    assert.equal(contractor.is_admin, "false");
    assert.equal(contractor.resource_permission, "No Access");
    const token = (await form("/identity/connect/token", passwordGrant())).json.access_token;
    const env = (await jsonCall("POST", "/api/accounts/select-environment-model", token)).json;
    assert.equal(env.RegisteredApplications[0].VersionNo, "4.3.0");
  });

  test("/end_session ends the API session, by bearer token or by session id", async () => {
    const a = (await exchange(await signIn())).json;
    const b = (await exchange(await signIn())).json;
    const ended = await form("/end_session", {}, { authorization: `Bearer ${a.access_token}`, "X-DeviceID": "device-1" });
    assert.equal(ended.status, 200);
    assert.equal((await getAsset(a.access_token)).trailers["grpc-status"], "16");
    assert.equal((await getAsset(b.access_token)).trailers["grpc-status"], "0");
    await form("/end_session", { session_id: decodeJwt(b.id_token).session_id }, { authorization: `Bearer ${a.access_token}` });
    assert.equal((await getAsset(b.access_token)).trailers["grpc-status"], "16");
  });
});

describe("registered environments and the connector download", () => {
  async function signedIn() {
    const token = (await form("/identity/connect/token", passwordGrant())).json.access_token;
    const profile = (await jsonCall("GET", "/sessions/profile-info", token)).json;
    return { token, profile };
  }
  const codeFor = ({ token, profile }, AppID, DatabaseID) =>
    jsonCall("POST", "/sessions/get-auth-code", token, { AppID, DeviceID: "d", DatabaseID, UserID: profile.ID, ForNewDevice: true });

  test("the demo tables list a second organisation and non-preferred entries, and codes come for any listed pair", async () => {
    const user = await signedIn();
    const env = (await jsonCall("POST", "/sessions/select-environment-model", user.token)).json;
    assert.deepEqual(env.RegisteredDatabases.map((d) => [d.ConnectionName, d.IsPreferredDatabase]), [
      ["harbourside_prod", true],
      ["harbourside_training", false],
      ["coastal_prod", false],
    ]);
    assert.deepEqual(env.RegisteredApplications.map((a) => a.Name), ["Harbourside Assets", "Harbourside Training", "Coastal Assets"]);
    const code = await codeFor(user, env.RegisteredApplications[1].ID, env.RegisteredDatabases[2].ID);
    assert.equal(code.status, 200);
    assert.equal(code.json.ResourceServer, "http://127.0.0.1:9");
  });

  test("the registeredEnvironments setting replaces the lists", async () => {
    const app = { ID: "app-x", ClientID: "c", Name: "X", VersionNo: "4.4.3", Owner: null, AvailableByGrant: false, OrganisationID: "o", OrganisationName: "O", IsPreferredInstance: true };
    const db = { ID: "db-x", ConnectionName: "x", OrganisationID: "o", OrganisationName: "O", IsPreferredDatabase: true };
    await server.control("PATCH", "settings", { registeredEnvironments: { applications: [app], databases: [db] } });
    const user = await signedIn();
    const env = (await jsonCall("POST", "/sessions/select-environment-model", user.token)).json;
    assert.deepEqual(env.RegisteredApplications, [{ ...app, ResourceServer: server.base }]);
    assert.deepEqual(env.RegisteredDatabases, [db]);
    assert.equal((await codeFor(user, "app-x", "db-x")).status, 200);
    assert.equal((await codeFor(user, "e4b1a7c3-2d6f-4e08-b9a1-7f3c5d2e8b33", "db-x")).status, 404);
  });

  test("the connector answers its bytes for a valid code once, and refuses other bodies", async () => {
    const user = await signedIn();
    const env = (await jsonCall("POST", "/sessions/select-environment-model", user.token)).json;
    const code = (await codeFor(user, env.RegisteredApplications[0].ID, env.RegisteredDatabases[0].ID)).json;
    const post = (body) =>
      fetch(server.base + "/data/get-powerbi-connector", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body, null, 2) });
    const body = { AuthorizationCode: code.AuthCode, RedirectUrl: code.RedirectURI, ConnectorName: 'My "BI"' };
    assert.equal((await post({ ConnectorName: "x", AuthorizationCode: code.AuthCode, RedirectUrl: code.RedirectURI })).status, 400);
    const ok = await post(body);
    assert.equal(ok.status, 200);
    assert.equal(Buffer.from(await ok.arrayBuffer()).subarray(4).toString(), 'connector:My "BI"');
    const again = await post(body);
    assert.equal(again.status, 400);
    assert.equal(await again.text(), "invalid or expired authorization code");
  });
});
