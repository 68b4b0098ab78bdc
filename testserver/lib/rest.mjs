// REST endpoints of both tiers.
//
// Services tier: the OAuth2 identity server (token endpoint with the password,
// refresh-token and authorization-code grants, and an authorize endpoint that
// stands in for the external sign-in page) and the JSON endpoints for the
// environment list, authorization codes for the API tier, and the profile.
//
// API tier: "/auth" exchanges an authorization code for an access token and an
// id token; "/end_session" ends an API session.
import { randomBytes, randomUUID } from "node:crypto";
import { setTimeout as sleep } from "node:timers/promises";
import { profileOf, registeredEnvironments } from "./demo.mjs";
import { HOOK_PATH } from "./hook_handlers.mjs";
import { LOOKUP_PREFIX, serveLookUpHook } from "./lookup_hook_handlers.mjs";
import { applyRawFault, bearerToken, readBody } from "./api.mjs";
import { RAW_KINDS } from "./calls.mjs";
import { DOWNLOAD_PATHS, serveDownload } from "./document_downloads.mjs";
import { recordApplicationSignIn, serveLicences } from "./licence_handlers.mjs";
import { ERROR_CSV_PREFIX, serveErrorCsv } from "./offline_download_handlers.mjs";
import { endDemoUserSession, serveUserSessions } from "./user_session_handlers.mjs";
import { organisationWithPicture, serveOrganisationUsers } from "./organisation_user_handlers.mjs";
import { serveAzureFlows } from "./azure_flow_handlers.mjs";
import { WORK_ORDER_EXPORT_PREFIX, serveWorkOrderExport } from "./work_order_handlers.mjs";

// The OAuth2 library and the JWT signer are loaded at their first use: loading them costs
// more than the rest of a start, and many runs never sign in through the token endpoint.
let oauth2Library;
const loadOAuth2 = async () => (oauth2Library ??= (await import("@node-oauth/oauth2-server")).default);
let signJwtClass;
const loadSignJwt = async () => (signJwtClass ??= (await import("jose/jwt/sign")).SignJWT);
const GUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function isLoopbackUri(text) {
  try {
    const url = new URL(text);
    return ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname) || url.hostname.startsWith("127.");
  } catch {
    return false;
  }
}

// The OAuth2 storage model of the identity server, in memory.
export function oauthModel(fixture) {
  const settings = () => fixture.demo.settings;
  // Read at each use: a reset with sessions replaces the token maps.
  const tokens = () => fixture.servicesTokens;
  return {
    async getClient(clientId, clientSecret) {
      const s = settings();
      if (clientId !== s.clientId) return null;
      if (clientSecret != null) {
        if (s.clientSecret != null ? clientSecret !== s.clientSecret : !GUID.test(clientSecret)) return null;
      }
      return {
        id: clientId,
        grants: ["password", "refresh_token", "authorization_code"],
        redirectUris: [`${fixture.ownAddress()}/auth`],
        accessTokenLifetime: s.accessTokenLifetime,
        refreshTokenLifetime: s.refreshTokenLifetime,
      };
    },
    async getUser(username, password) {
      const user = fixture.demo.findUser(username);
      // Only the library calls this, so it is loaded by now.
      if (!user || user.password !== password) throw new oauth2Library.InvalidGrantError("invalid credentials");
      return user;
    },
    async validateScope(_user, _client, scope) {
      return scope && scope.length ? scope : ["console"];
    },
    async validateRedirectUri(uri) {
      return isLoopbackUri(uri);
    },
    async saveToken(token, client, user) {
      const saved = { ...token, client, user };
      tokens().access.set(token.accessToken, saved);
      if (token.refreshToken) tokens().refresh.set(token.refreshToken, saved);
      return saved;
    },
    async getAccessToken(accessToken) {
      return tokens().access.get(accessToken) ?? null;
    },
    async getRefreshToken(refreshToken) {
      return tokens().refresh.get(refreshToken) ?? null;
    },
    async revokeToken(token) {
      return tokens().refresh.delete(token.refreshToken);
    },
    async saveAuthorizationCode(code, client, user) {
      const saved = { ...code, client, user };
      tokens().codes.set(code.authorizationCode, saved);
      return saved;
    },
    async getAuthorizationCode(code) {
      return tokens().codes.get(code) ?? null;
    },
    async revokeAuthorizationCode(code) {
      return tokens().codes.delete(code.authorizationCode);
    },
  };
}

// The lifetimes are those of the settings at the call, even when the server is made later.
export function createOAuthServer(fixture) {
  const options = {
    model: oauthModel(fixture),
    accessTokenLifetime: fixture.demo.settings.accessTokenLifetime,
    refreshTokenLifetime: fixture.demo.settings.refreshTokenLifetime,
    authorizationCodeLifetime: fixture.demo.settings.authCodeLifetime,
    allowExtendedTokenAttributes: false,
    alwaysIssueNewRefreshToken: true,
  };
  let server;
  return async () => {
    const OAuth2Server = await loadOAuth2();
    return (server ??= new OAuth2Server(options));
  };
}

function send(res, status, body, headers = {}) {
  if (body === undefined || body === null) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "content-type": "application/json; charset=utf-8", "cache-control": "no-store", ...headers });
  res.end(text);
}

function parseBody(req, buffer) {
  const type = String(req.headers["content-type"] ?? "").toLowerCase();
  const text = buffer.toString("utf8");
  if (type.startsWith("application/x-www-form-urlencoded")) return Object.fromEntries(new URLSearchParams(text));
  if (type.startsWith("application/json")) return text.trim() === "" ? {} : JSON.parse(text);
  return text === "" ? {} : { text };
}

function error(res, status, code, description) {
  send(res, status, { error: code, error_description: description });
}

// Paths of the services tier, each in both forms the client uses.
const SELECT_ENVIRONMENT = new Set(["/sessions/select-environment-model", "/api/accounts/select-environment-model"]);
const AUTH_CODE = new Set(["/sessions/get-auth-code", "/api/accounts/auth-code"]);
const CONNECTOR_KEYS = ["AuthorizationCode", "RedirectUrl", "ConnectorName"];
const PROFILE = new Set(["/sessions/profile-info", "/profile/info"]);

export class RestEndpoints {
  constructor(fixture) {
    this.fixture = fixture;
    this.oauth = createOAuthServer(fixture); // answers the library's server, made at the first call
  }

  async serve(req, res, url) {
    const fixture = this.fixture;
    const path = url.pathname;
    let body;
    let raw;
    try {
      raw = await readBody(req);
      body = parseBody(req, raw);
    } catch (e) {
      return error(res, 400, "invalid_request", `unreadable body: ${e.message}`);
    }
    const fault = fixture.faults.take(path);
    const download = req.method === "GET" && DOWNLOAD_PATHS.has(path);
    fixture.journal.add({
      method: `${req.method} ${path}`,
      transport: "http",
      metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
      // A download's request is its query, keys in the order sent.
      request: download ? Object.fromEntries(url.searchParams) : body,
      fault: fault?.kind,
      // The hook's body as sent, so that the order of its members can be checked.
      ...(req.method === "POST" && path === HOOK_PATH ? { text: String(raw ?? "") } : {}),
    });
    if (fault && RAW_KINDS.has(fault.kind)) return applyRawFault(req, res, fault, "application/json");
    if (fault?.kind === "delay") await sleep(fault.delayMs);
    if (fault?.kind === "reauth") {
      const token = bearerToken(req.headers.authorization);
      fixture.servicesTokens.access.delete(token);
      fixture.apiSessions.delete(token);
      return error(res, 401, "invalid_token", "access token expired");
    }

    if (download) return serveDownload(fixture, req, res, url, fault);
    const route = `${req.method} ${path}`;
    if (route === `POST ${HOOK_PATH}`) return fixture.hook.serve(res);
    if (req.method === "POST" && path.startsWith(LOOKUP_PREFIX)) return serveLookUpHook(res, path);
    if (req.method === "POST" && path.startsWith(ERROR_CSV_PREFIX)) return serveErrorCsv(fixture, req, res, path);
    if (path.startsWith(WORK_ORDER_EXPORT_PREFIX)) return serveWorkOrderExport(fixture, req, res, path);
    switch (route) {
      case "POST /identity/connect/token":
        return this.token(req, res, url, body);
      case "GET /identity/connect/authorize":
        return this.authorize(req, res, url);
      case "POST /auth":
        return this.apiAuth(req, res, body);
      case "POST /end_session":
        return this.endSession(req, res, body);
      case "POST /hooks/new-form-load":
        // The demo New_Form_Load server extension: answers the text a test set.
        res.writeHead(200, { "content-type": "application/json; charset=utf-8", "cache-control": "no-store" });
        return res.end(String(fixture.demo.settings.newFormLoadHookAnswer ?? ""));
      case "POST /data/get-powerbi-connector":
        return this.powerBiConnector(res, body);
    }

    // Everything else of the services tier needs a services access token.
    const user = this.servicesUser(req);
    if (!user) return error(res, 401, "invalid_token", "missing or invalid access token");
    if (req.method === "POST" && SELECT_ENVIRONMENT.has(path)) {
      const environments = registeredEnvironments(fixture.demo.settings, fixture.ownAddress());
      return send(res, 200, {
        RegisteredApplications: environments.applications,
        RegisteredDatabases: environments.databases,
      });
    }
    if (req.method === "POST" && AUTH_CODE.has(path)) return this.generateAuthCode(res, user, body);
    if (req.method === "GET" && PROFILE.has(path)) return send(res, 200, profileOf(user));
    if (route === "POST /profile/info") {
      for (const key of ["FirstName", "LastName", "ProfilePicture"]) if (key in body) user[key] = body[key];
      return send(res, 200, {});
    }
    if (route === "GET /api/accounts/organisation") return send(res, 200, organisationWithPicture(fixture, body.ID));
    if (serveLicences(fixture, route, body, (status, answer) => send(res, status, answer), (status, code, text) => error(res, status, code, text))) return;
    if (serveUserSessions(fixture, route, url, body, (status, answer) => send(res, status, answer), (status, code, text) => error(res, status, code, text))) return;
    if (serveOrganisationUsers(fixture, route, url, body, user, (status, answer) => send(res, status, answer), (status, code, text) => error(res, status, code, text))) return;
    if (serveAzureFlows(fixture, route, url, body, (status, answer) => send(res, status, answer), (status, code, text) => error(res, status, code, text))) return;
    if (route === "POST /sessions/end-session" || route === "POST /api/accounts/end-session") {
      fixture.servicesTokens.access.delete(bearerToken(req.headers.authorization));
      return send(res, 200, {});
    }
    return error(res, 404, "not_found", `no endpoint ${route}`);
  }

  servicesUser(req) {
    const token = this.fixture.servicesTokens.access.get(bearerToken(req.headers.authorization));
    if (!token || token.accessTokenExpiresAt < new Date()) return undefined;
    return token.user;
  }

  async token(req, res, url, body) {
    const oauth = await this.oauth();
    const { Request, Response } = oauth2Library;
    const request = new Request({ method: req.method, headers: req.headers, query: Object.fromEntries(url.searchParams), body });
    const response = new Response();
    try {
      await oauth.token(request, response);
    } catch {
      // The response carries the OAuth2 error body and status.
    }
    send(res, response.status, response.body, { ...response.headers, "content-type": "application/json; charset=utf-8" });
  }

  // Stands in for the external sign-in page: the user name and password come
  // in the query, and the answer redirects to redirect_uri with ?code=.
  async authorize(req, res, url) {
    const oauth = await this.oauth();
    const { Request, Response } = oauth2Library;
    const query = Object.fromEntries(url.searchParams);
    const request = new Request({ method: "GET", headers: req.headers, query, body: {} });
    const response = new Response();
    const demo = this.fixture.demo;
    const authenticateHandler = {
      handle: () => {
        const user = demo.findUser(query.username);
        return user && user.password === query.password ? user : undefined;
      },
    };
    try {
      await oauth.authorize(request, response, { authenticateHandler, allowEmptyState: true });
    } catch {
      // The response carries the error, or a redirect with it.
    }
    if (response.status === 302) return send(res, 302, null, { location: response.headers.location });
    send(res, response.status, response.body);
  }

  generateAuthCode(res, user, body) {
    const fixture = this.fixture;
    const environments = registeredEnvironments(fixture.demo.settings, fixture.ownAddress());
    const app = environments.applications.find((a) => a.ID === body.AppID);
    const db = environments.databases.find((d) => d.ID === body.DatabaseID);
    if (!app) return error(res, 404, "not_found", `application with id '${body.AppID}' not found`);
    if (!db) return error(res, 404, "not_found", `database with id '${body.DatabaseID}' not found`);
    if (body.UserID !== user.ID) return error(res, 403, "forbidden", "UserID is not the signed-in user");
    const minutes = Number.isInteger(body.ExpiryInMinutes) ? body.ExpiryInMinutes : fixture.demo.settings.authCodeLifetime / 60;
    const code = fixture.issueApiCode({ user, deviceId: body.DeviceID ?? "", forNewDevice: !!body.ForNewDevice, minutes });
    send(res, 200, { AuthCode: code.code, ResourceServer: app.ResourceServer, RedirectURI: code.redirectUri });
  }

  async apiAuth(req, res, body) {
    const fixture = this.fixture;
    const code = fixture.apiCodes.get(body.code);
    fixture.apiCodes.delete(body.code); // once only, whatever happens next
    if (!code || code.expiresAt < Date.now()) return error(res, 400, "invalid_grant", "invalid or expired authorization code");
    if (body.redirect_uri !== code.redirectUri) return error(res, 400, "invalid_grant", "redirect_uri does not match the code");
    const session = await fixture.createApiSession(code.user, req.headers["x-deviceid"] ?? code.deviceId);
    recordApplicationSignIn(fixture, code);
    send(res, 200, {
      access_token: session.token,
      token_type: "Bearer",
      expires_in: fixture.demo.settings.accessTokenLifetime,
      refresh_token: null,
      id_token: session.idToken,
    });
  }

  // The connector file of a business-intelligence tool: the body names a valid one-time code,
  // its redirect address and the connector's name, in that order; the answer is the file's
  // bytes. The code is used up.
  powerBiConnector(res, body) {
    const fixture = this.fixture;
    const keys = Object.keys(body);
    if (keys.join(",") !== CONNECTOR_KEYS.join(",") || typeof body.ConnectorName !== "string") {
      return send(res, 400, `expected the keys ${CONNECTOR_KEYS.join(", ")}`, { "content-type": "text/plain" });
    }
    const code = fixture.apiCodes.get(body.AuthorizationCode);
    fixture.apiCodes.delete(body.AuthorizationCode);
    if (!code || code.expiresAt < Date.now() || code.redirectUri !== body.RedirectUrl) {
      return send(res, 400, "invalid or expired authorization code", { "content-type": "text/plain" });
    }
    res.writeHead(200, { "content-type": "application/octet-stream" });
    res.end(Buffer.concat([Buffer.from([0x50, 0x4b, 0x03, 0x04]), Buffer.from(`connector:${body.ConnectorName}`, "utf8")]));
  }

  endSession(req, res, body) {
    const fixture = this.fixture;
    if (body.session_id) {
      for (const [token, s] of fixture.apiSessions) if (s.sessionId === body.session_id) fixture.apiSessions.delete(token);
      endDemoUserSession(fixture, body.session_id);
    } else {
      fixture.apiSessions.delete(bearerToken(req.headers.authorization));
    }
    send(res, 200, null);
  }
}

// The id token: a signed JWT with the claims the client reads into its session summary.
export async function signIdToken({ key, issuer, audience, user, claims, sessionId, databaseName, lifetime }) {
  const payload = {
    sub: user.Username,
    name: user.DisplayName,
    database_name: databaseName,
    database_user: user.databaseUser,
    session_id: sessionId,
    ...claims,
  };
  const SignJWT = await loadSignJwt();
  return new SignJWT(payload)
    .setProtectedHeader({ alg: "HS256", typ: "JWT" })
    .setIssuer(issuer)
    .setAudience(audience)
    .setIssuedAt()
    .setExpirationTime(`${lifetime}s`)
    .sign(key);
}

export function newToken() {
  return randomBytes(32).toString("base64url");
}

export { randomUUID };
