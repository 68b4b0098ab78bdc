// The demo help desk under the fixture's own origin: its single sign-on address
// GET /api/account/sso/login/oauth2/ takes a services access token in the header
// "Authorization" and answers a page with a link to /helpdesk/tickets, which needs no token.
// Each request is in the journal under the method "helpdesk" with its path and headers. With
// the setting `helpDeskFollowsLink` the sign-on page follows its link once loaded, as a user's
// click would.
import { bearerToken } from "./api.mjs";

export const HELP_DESK_SIGN_ON = "/api/account/sso/login/oauth2/";
const TICKETS = "/helpdesk/tickets";

export const isHelpDeskPath = (path) => path === HELP_DESK_SIGN_ON || path === TICKETS;

function page(res, status, title, body) {
  res.writeHead(status, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  res.end(`<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`);
}

const escape = (text) => String(text).replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);

export function serveHelpDesk(fixture, req, res, url) {
  fixture.journal.add({
    method: "helpdesk",
    transport: "http",
    metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
    request: { path: url.pathname },
  });
  if (url.pathname === TICKETS) return page(res, 200, "Tickets", "<h1>Your tickets</h1><p>No open tickets.</p>");
  const token = fixture.servicesTokens.access.get(bearerToken(req.headers.authorization));
  if (!token || token.accessTokenExpiresAt < new Date()) return page(res, 401, "Help desk", "<h1>Not signed in</h1>");
  const follow = fixture.demo.settings.helpDeskFollowsLink
    ? `<script>window.addEventListener("load", () => document.getElementById("tickets").click());</script>`
    : "";
  const name = `${token.user.FirstName ?? ""} ${token.user.LastName ?? ""}`.trim();
  return page(res, 200, "Help desk", `<h1>Help desk</h1><p>Signed in as ${escape(name)}.</p><a id="tickets" href="${TICKETS}">Your tickets</a>${follow}`);
}
