// The services tier's organisation administration: the users of an organisation with the
// agents granted access to it, a user's enabled state and role, new accounts, an agent's
// access and the organisation's picture.
//
// "/api/accounts/users" lists the members of OrganisationID and, with IncludeAgents "true",
// the users of other organisations granted access to it. The demo organisation has the demo
// user (role 2), an administrator, a disabled user, one of role 0 and one whose role changes
// are refused (403); Bayview Water's Ola Berg is its agent. "disable-user", "set-user-role",
// "set-agent-role", "add-user" (answered without "DisplayName") and
// "grant-access-to-organisation" (answered with a text) change that list;
// "update-organisation-image" replaces the caller's organisation's picture, which
// "/api/accounts/organisation" then answers. Everything lives in the demo data, so a reset
// restores it. The caller's services token is checked before these routes.
import { DEMO_USERS, organisation, profileOf } from "./demo.mjs";

const BAYVIEW = { ID: "0b7e4c2a-51d3-4f8e-a6b9-3c2d1e0f9a88", Name: "Bayview Water" };

function member(profile, id, first, last, role, extra = {}) {
  return {
    ID: id,
    FirstName: first,
    LastName: last,
    DisplayName: `${first} ${last}`,
    Username: `${first.toLowerCase()}.${last.toLowerCase()}@harbourside.test`,
    OrganisationID: profile.OrganisationID,
    OrganisationName: profile.OrganisationName,
    Role: role,
    Disabled: false,
    ...extra,
  };
}

function demoOrganisationUsers() {
  const own = profileOf(DEMO_USERS[0]);
  const demo = { ...member(own, own.ID, own.FirstName, own.LastName, own.Role), Username: own.Username };
  return [
    demo,
    member(own, "c3d5e7f9-1a2b-4c6d-8e0f-2a4c6e8a0b13", "Priya", "Nair", 4),
    member(own, "d4e6f8a0-2b3c-4d7e-9f1a-3b5d7f9b1c24", "Tom", "Hale", 5, { Disabled: true }),
    member(own, "e5f7a9b1-3c4d-4e8f-a02b-4c6e8a0c2d35", "Lee", "Ward", 0),
    member(own, "f6a8b0c2-4d5e-4f9a-b13c-5d7f9b1d3e46", "Max", "Locke", 5, { refuseRoleChange: true }),
    {
      ...member({ OrganisationID: BAYVIEW.ID, OrganisationName: BAYVIEW.Name }, "a7b9c1d3-5e6f-4a0b-c24d-6e8a0c2e4f57", "Ola", "Berg", 5),
      agentOf: [own.OrganisationID],
    },
  ];
}

function organisationUsers(fixture) {
  const data = fixture.demo.data;
  data.organisationUsers ??= demoOrganisationUsers();
  return data.organisationUsers;
}

// The record as the services tier answers it: the fixture's own marks left out.
function published({ refuseRoleChange, agentOf, ...user }) {
  return user;
}

function parsedRole(text) {
  return typeof text === "string" && /^[0-6]$/.test(text) ? Number(text) : undefined;
}

// The organisation of `id` with the picture an update gave it.
export function organisationWithPicture(fixture, id) {
  const found = organisation(id);
  const pictures = fixture.demo.data.organisationPictures ?? {};
  if (found.ID in pictures) found.Avatar = pictures[found.ID];
  return found;
}

// Answers the routes above for the signed-in services user `user`; false for any other route.
export function serveOrganisationUsers(fixture, route, url, body, user, send, error) {
  const users = organisationUsers(fixture);
  const own = profileOf(user).OrganisationID;
  const byId = (id) => users.find((u) => u.ID === id);
  switch (route) {
    case "GET /api/accounts/users": {
      const organisationId = url.searchParams.get("OrganisationID") ?? "";
      const agents = url.searchParams.get("IncludeAgents") === "true";
      send(200, users.filter((u) => u.OrganisationID === organisationId || (agents && u.agentOf?.includes(organisationId))).map(published));
      return true;
    }
    case "POST /api/accounts/disable-user": {
      const target = byId(body.ID);
      if (!target || (body.Disabled !== "true" && body.Disabled !== "false"))
        return error(400, "invalid_request", "ID of a user and Disabled \"true\" or \"false\" are required"), true;
      if (target.OrganisationID !== own) return error(403, "forbidden", "An agent cannot be disabled here"), true;
      target.Disabled = body.Disabled === "true";
      send(200, {});
      return true;
    }
    case "POST /api/accounts/set-user-role":
    case "POST /api/accounts/set-agent-role": {
      const target = byId(body.UserID);
      const role = parsedRole(body.Role);
      if (!target || role === undefined) return error(400, "invalid_request", "UserID of a user and a Role index are required"), true;
      const agent = route.endsWith("set-agent-role");
      if (agent !== (target.OrganisationID !== own)) return error(400, "invalid_request", agent ? "The user is not an agent" : "The user is an agent"), true;
      if (target.refuseRoleChange) return error(403, "forbidden", `The role of ${target.DisplayName} cannot be changed`), true;
      target.Role = role;
      send(200, {});
      return true;
    }
    case "POST /api/accounts/add-user": {
      const { UserName, FirstName, LastName } = body;
      if (![UserName, FirstName, LastName].every((t) => typeof t === "string" && t !== ""))
        return error(400, "invalid_request", "UserName, FirstName and LastName are required"), true;
      if (users.some((u) => u.Username.toLowerCase() === UserName.toLowerCase()))
        return error(409, "conflict", `An account with the user name ${UserName} exists already`), true;
      const created = { ...member(profileOf(user), `new-user-${users.length + 1}`, FirstName, LastName, 5), Username: UserName };
      users.push(created);
      const { DisplayName, ...answer } = published(created);
      send(200, answer);
      return true;
    }
    case "POST /api/accounts/grant-access-to-organisation": {
      const role = parsedRole(body.UserRole);
      const target = users.find((u) => typeof body.User === "string" && u.Username.toLowerCase() === body.User.toLowerCase());
      if (typeof body.OrganisationID !== "string" || ![3, 4, 5].includes(role))
        return error(400, "invalid_request", "User, OrganisationID and a UserRole of 3, 4 or 5 are required"), true;
      if (!target) return error(404, "not_found", `No account has the user name ${body.User}`), true;
      if (target.OrganisationID === body.OrganisationID) return error(400, "invalid_request", `${target.DisplayName} is a member of the organisation`), true;
      target.agentOf = [...new Set([...(target.agentOf ?? []), body.OrganisationID])];
      target.Role = role;
      send(200, `Access granted to ${target.DisplayName}`);
      return true;
    }
    case "POST /api/accounts/update-organisation-image": {
      if (typeof body.Avatar !== "string") return error(400, "invalid_request", "Avatar is required"), true;
      const data = fixture.demo.data;
      data.organisationPictures ??= {};
      data.organisationPictures[own] = body.Avatar;
      send(200, {});
      return true;
    }
    default:
      return false;
  }
}
