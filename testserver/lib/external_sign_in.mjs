// The external (OpenID Connect) sign-in of the identity server, on a second loopback
// listener: the challenge, a provider stand-in on the main origin, the return from the
// provider and the success page whose address carries an authorization code of the token
// endpoint. Requests the listener does not know go to the fixture's usual router, so the
// token endpoint answers on both origins.
//
// Settings: `externalSignInUser` (the user the code is issued for; default the first demo
// user) and `externalSignIn`: "success" (default), or "failed" (ends at /signin-oidc),
// "nocode" (/AuthenticateApp without code) or "home" (/).
import http from "node:http";
import { newToken } from "./rest.mjs";

const CLIENT_PREFIX = "client_id=miravolt_app&device_id=";
const SESSION_COOKIE = "identity_flow";

function redirect(res, location, headers = {}) {
  res.writeHead(302, { location, "cache-control": "no-store", ...headers });
  res.end();
}

function page(res, status, title) {
  res.writeHead(status, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  res.end(`<!doctype html><html><head><title>${title}</title></head><body><h1>${title}</h1></body></html>`);
}

// The device id of a challenge's "for" value, or null when it is not the client's.
export function challengeDeviceId(value) {
  if (typeof value !== "string" || value === "") return null;
  let text;
  try {
    text = Buffer.from(value, "base64").toString("utf8");
  } catch {
    return null;
  }
  if (!text.startsWith(CLIENT_PREFIX)) return null;
  const id = text.slice(CLIENT_PREFIX.length);
  return id === "" ? null : id;
}

export class ExternalSignIn {
  constructor(fixture) {
    this.fixture = fixture;
    this.port = 0;
  }

  address() {
    return `http://127.0.0.1:${this.port}`;
  }

  journal(req, path) {
    this.fixture.journal.add({
      method: `${req.method} ${path}`,
      transport: "http",
      metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
      request: {},
    });
  }

  // An authorization code of the token endpoint for the configured user, redeemable once with
  // this origin as redirect address.
  issueCode() {
    const settings = this.fixture.demo.settings;
    const user = this.fixture.demo.findUser(settings.externalSignInUser ?? this.fixture.demo.users[0].Username);
    if (!user) return null;
    const code = newToken();
    this.fixture.servicesTokens.codes.set(code, {
      authorizationCode: code,
      expiresAt: new Date(Date.now() + settings.authCodeLifetime * 1000),
      redirectUri: this.address(),
      scope: ["console"],
      client: { id: settings.clientId },
      user,
    });
    return code;
  }

  // The provider stand-in on the main origin: straight back to the identity server.
  serveProvider(req, res, url) {
    this.journal(req, url.pathname);
    return redirect(res, `${this.address()}/signin-microsoft`);
  }

  handle = async (req, res) => {
    const url = new URL(req.url, this.address());
    const route = `${req.method} ${url.pathname}`;
    const outcome = this.fixture.demo.settings.externalSignIn ?? "success";
    switch (route) {
      case "GET /External/Challenge": {
        this.journal(req, url.pathname);
        if (url.searchParams.get("scheme") !== "OpenIdConnect" || !challengeDeviceId(url.searchParams.get("for"))) {
          return page(res, 400, "Bad challenge");
        }
        return redirect(res, `http://127.0.0.1:${this.fixture.port}/provider/authorize`, {
          "set-cookie": `${SESSION_COOKIE}=${newToken()}; Path=/; HttpOnly`,
        });
      }
      case "GET /signin-microsoft":
        this.journal(req, url.pathname);
        if (outcome === "failed") return redirect(res, "/signin-oidc");
        if (outcome === "nocode") return redirect(res, "/AuthenticateApp");
        if (outcome === "home") return redirect(res, "/");
        {
          const code = this.issueCode();
          return code ? redirect(res, `/AuthenticateApp?code=${encodeURIComponent(code)}`) : redirect(res, "/signin-oidc");
        }
      case "GET /signin-oidc":
        return page(res, 200, "Sign-in failed");
      case "GET /AuthenticateApp":
        return page(res, 200, "Signed in");
      case "GET /":
        return page(res, 200, "Identity server");
    }
    return this.fixture.handle(req, res);
  };

  async listen(port = 0) {
    const server = http.createServer(this.handle);
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(port, "127.0.0.1", resolve);
    });
    this.server = server;
    this.port = server.address().port;
    return this.port;
  }

  // Ends the listener and its connections (a fixture that goes while its process stays).
  close() {
    const server = this.server;
    this.server = undefined;
    if (!server) return Promise.resolve();
    server.closeAllConnections();
    return new Promise((resolve) => server.close(() => resolve()));
  }
}
