// The services tier's device leases: the connections applications hold through API tokens.
// "/api/licences/devices" lists the leases of one application of an organisation,
// "/api/licences/end-lease" ends one by its id, "/api/accounts/end-session" ends the caller's
// services session. A sign-in whose code was issued for an "app/…" device adds a lease with
// the lifetime the code asked for. The leases live in the demo data, so a reset restores them.
import { randomUUID } from "node:crypto";
import { application, database, DEMO_USERS } from "./demo.mjs";

const APPLICATION_PREFIX = "app/";

function lease({ id, deviceId, user = DEMO_USERS[0], minutes, expired = false, databaseConnection = database().ConnectionName }) {
  const app = application({}, "");
  return {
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
    DatabaseConnection: databaseConnection,
    DatabaseConnectionIsPreferred: true,
  };
}

// The demo leases: two application tokens, one expired, one without a database, one without
// an id, and a desktop sign-in the page never lists.
function demoLeases() {
  const org = application({}, "").OrganisationID;
  return [
    lease({ id: "lease-reports", deviceId: `app/${org}/Reports/1.0`, minutes: 2880 }),
    lease({ id: "lease-dashboard", deviceId: `app/${org}/Dashboard/Live`, minutes: 90 }),
    lease({ id: "lease-expired", deviceId: `app/${org}/Old Export`, minutes: -5, expired: true }),
    lease({ id: "lease-nodb", deviceId: `app/${org}/Telemetry`, minutes: 1500, databaseConnection: null }),
    lease({ id: "", deviceId: `app/${org}/Unnamed`, minutes: 4000 }),
    lease({ id: "lease-desktop", deviceId: "desktop-7", minutes: 30 }),
  ];
}

export function deviceLeases(fixture) {
  const data = fixture.demo.data;
  data.deviceLeases ??= demoLeases();
  return data.deviceLeases;
}

// A sign-in through a code issued for an application's device id adds its lease.
export function recordApplicationSignIn(fixture, code) {
  if (!String(code.deviceId ?? "").startsWith(APPLICATION_PREFIX)) return;
  const minutes = Math.round((code.expiresAt - Date.now()) / 60_000);
  deviceLeases(fixture).push(lease({ id: randomUUID(), deviceId: code.deviceId, user: code.user, minutes }));
}

// Answers the licence routes; false for any other route.
export function serveLicences(fixture, route, body, send, error) {
  switch (route) {
    case "POST /api/licences/devices": {
      if (typeof body.ClientID !== "string" || typeof body.OrganisationID !== "string")
        return error(400, "invalid_request", "ClientID and OrganisationID are required"), true;
      // Leases that ran out lately are still listed, marked expired, whatever ReturnExpired says.
      const listed = deviceLeases(fixture).filter((l) => l.ClientID === body.ClientID && l.OrganisationID === body.OrganisationID);
      send(200, listed);
      return true;
    }
    case "POST /api/licences/end-lease": {
      const leases = deviceLeases(fixture);
      const at = leases.findIndex((l) => l.ID !== "" && l.ID === body.ID);
      if (at < 0) return error(404, "not_found", `no lease with id '${body.ID}'`), true;
      leases.splice(at, 1);
      send(200, {});
      return true;
    }
    default:
      return false;
  }
}
