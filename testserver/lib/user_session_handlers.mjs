// The services tier's current user sessions and the organisations' Microsoft login provider
// tenant ids.
//
// "/api/licences/leases" lists the sessions of one application of an organisation: every live
// API session of this server (the caller's own among them, its ID the id token's session_id)
// and the demo sessions of other devices (one without "DatabaseConnection", one expired, left
// out unless ReturnExpired is true). "/end_session" with a session_id ends a demo session too.
// "/api/accounts/get-azure-tenant-ids" and "set-azure-tenant-id" read and replace the tenant
// ids of one organisation; the demo organisation keeps two and an empty text, the second
// organisation one holding a blank. Everything lives in the demo data, so a reset restores it.
import { application, database, DEMO_USERS, registeredEnvironments } from "./demo.mjs";

const [DANA, SAM] = DEMO_USERS;

function sessionInfo({ id, user, deviceId, minutes, expired = false, databaseConnection = database().ConnectionName }) {
  const app = application({}, "");
  const info = {
    ID: id,
    ProductID: "miravolt",
    ProductName: "Miravolt",
    UserID: user.ID,
    Username: user.Username,
    UserDisplayName: user.DisplayName,
    OrganisationID: app.OrganisationID,
    OrganisationName: app.OrganisationName,
    ClientID: app.ClientID,
    ApplicationDescription: app.Name,
    Expiry: new Date(Date.now() + minutes * 60_000).toISOString(),
    DeviceID: deviceId,
    Expired: expired,
    TimeRemainingInMinutes: minutes,
    DatabaseConnectionIsPreferred: true,
  };
  // A session that has not chosen a database (null) has no "DatabaseConnection" at all.
  if (databaseConnection !== null) info.DatabaseConnection = databaseConnection;
  return info;
}

function demoUserSessions() {
  return [
    sessionInfo({ id: "session-okafor-tablet", user: SAM, deviceId: "field-tablet-3", minutes: 42 }),
    sessionInfo({ id: "session-reyes-laptop", user: DANA, deviceId: "laptop-DR-02", minutes: 15, databaseConnection: null }),
    sessionInfo({ id: "session-okafor-old", user: SAM, deviceId: "field-tablet-1", minutes: -3, expired: true }),
  ];
}

function userSessions(fixture) {
  const data = fixture.demo.data;
  data.userSessions ??= demoUserSessions();
  return data.userSessions;
}

// The tenant ids by organisation id.
function tenantIds(fixture) {
  const data = fixture.demo.data;
  if (!data.azureTenantIds) {
    const [harbourside, , coastal] = registeredEnvironments(fixture.demo.settings, "").databases;
    data.azureTenantIds = {
      [harbourside.OrganisationID]: ["9b4f2c1e-6a3d-4e8b-b7c5-1d2e3f4a5b60", "", "2d7a9c4e-1b3f-4a6d-8e0c-5f7a9b1c3d72"],
      [coastal.OrganisationID]: ["coastal tenant", "4e6a8c0e-2b4d-4f6a-9c1e-3d5f7b9d1f84"],
    };
  }
  return data.azureTenantIds;
}

// The live API sessions of this server, as the services tier lists them.
function liveSessions(fixture) {
  const listed = [];
  const seen = new Set();
  for (const session of fixture.apiSessions.values()) {
    if (session.expiresAt <= Date.now() || seen.has(session.sessionId)) continue;
    seen.add(session.sessionId);
    listed.push(sessionInfo({
      id: session.sessionId,
      user: session.user,
      deviceId: session.deviceId ?? "",
      minutes: Math.round((session.expiresAt - Date.now()) / 60_000),
    }));
  }
  return listed;
}

// Ends the demo session `sessionId`, if there is one.
export function endDemoUserSession(fixture, sessionId) {
  const sessions = userSessions(fixture);
  const at = sessions.findIndex((s) => s.ID === sessionId);
  if (at >= 0) sessions.splice(at, 1);
}

// Answers the routes above for a signed-in services user; false for any other route.
export function serveUserSessions(fixture, route, url, body, send, error) {
  switch (route) {
    case "POST /api/licences/leases": {
      if (typeof body.ClientID !== "string" || typeof body.OrganisationID !== "string")
        return error(400, "invalid_request", "ClientID and OrganisationID are required"), true;
      const all = [...liveSessions(fixture), ...userSessions(fixture)];
      send(200, all.filter((s) => s.ClientID === body.ClientID && s.OrganisationID === body.OrganisationID && (body.ReturnExpired === true || !s.Expired)));
      return true;
    }
    case "GET /api/accounts/get-azure-tenant-ids": {
      const organisationId = url.searchParams.get("OrganisationID") ?? "";
      send(200, { TenantIDs: [...(tenantIds(fixture)[organisationId] ?? [])] });
      return true;
    }
    case "POST /api/accounts/set-azure-tenant-id": {
      const list = body.ExternalIdentityProviderOrganisations;
      if (typeof body.OrganisationID !== "string" || body.OrganisationID === "" || !Array.isArray(list) || !list.every((o) => typeof o?.TenantID === "string"))
        return error(400, "invalid_request", "OrganisationID and a list of TenantID objects are required"), true;
      tenantIds(fixture)[body.OrganisationID] = list.map((o) => o.TenantID);
      send(200, {});
      return true;
    }
    default:
      return false;
  }
}
