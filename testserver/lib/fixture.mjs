// The fixture server: state shared by both tiers, the request router, and
// the listener that serves HTTP/1.1 and HTTP/2 cleartext on one port.
import http from "node:http";
import http2 from "node:http2";
import net from "node:net";
import { randomBytes, randomUUID } from "node:crypto";
import { ApiTier, loadDescriptor } from "./api.mjs";
import { Faults, Journal } from "./calls.mjs";
import { serveControl } from "./control.mjs";
import { DemoOrganisation, database } from "./demo.mjs";
import { handlers as defaultHandlers } from "./handlers.mjs";
import { RestEndpoints, newToken, signIdToken } from "./rest.mjs";

const H2_PREFACE = Buffer.from("PRI * HTTP/2.0");

export class Fixture {
  constructor({ descriptor, settings = {}, users = [], assets = 0, handlers = defaultHandlers }) {
    this.demo = new DemoOrganisation({ settings, generatedAssets: assets });
    this.extraUsers = users;
    this.demo.users.push(...users);
    this.journal = new Journal();
    this.faults = new Faults();
    this.idTokenKey = randomBytes(32);
    this.resetSessions();
    const { registry, services } = loadDescriptor(descriptor);
    this.api = new ApiTier({ registry, services, handlers, fixture: this });
    this.rest = new RestEndpoints(this);
    this.port = 0;
  }

  resetSessions() {
    this.apiSessions = new Map(); // API access token -> session
    this.apiCodes = new Map(); // one-time code for /auth -> pending sign-in
    this.servicesTokens = { access: new Map(), refresh: new Map(), codes: new Map() };
  }

  ownAddress() {
    return `http://127.0.0.1:${this.port}`;
  }

  issueApiCode({ user, deviceId, forNewDevice, minutes }) {
    const code = {
      code: newToken(),
      user,
      deviceId,
      forNewDevice,
      redirectUri: `${this.ownAddress()}/auth`,
      expiresAt: Date.now() + minutes * 60_000,
    };
    this.apiCodes.set(code.code, code);
    return code;
  }

  async createApiSession(user, deviceId) {
    const settings = this.demo.settings;
    const session = {
      token: newToken(),
      sessionId: randomUUID(),
      user,
      deviceId,
      expiresAt: Date.now() + settings.accessTokenLifetime * 1000,
    };
    session.idToken = await signIdToken({
      key: this.idTokenKey,
      issuer: this.ownAddress(),
      audience: "miravolt_api",
      user,
      claims: this.demo.claimsFor(user),
      sessionId: session.sessionId,
      databaseName: database().ConnectionName,
      lifetime: settings.accessTokenLifetime,
    });
    this.apiSessions.set(session.token, session);
    return session;
  }

  apiSession(token) {
    const session = token ? this.apiSessions.get(token) : undefined;
    return session && session.expiresAt > Date.now() ? session : undefined;
  }

  handle = async (req, res) => {
    try {
      const url = new URL(req.url, "http://127.0.0.1");
      if (url.pathname.startsWith("/__control/")) return await serveControl(this, req, res, url);
      if (this.api.isRpcPath(url.pathname)) return await this.api.serve(req, res);
      return await this.rest.serve(req, res, url);
    } catch (e) {
      if (!res.headersSent) {
        res.writeHead(500, { "content-type": "text/plain" });
        res.end(String(e?.stack ?? e));
      } else res.destroy?.();
    }
  };

  // Binds 127.0.0.1:port and routes each connection by its first bytes:
  // the HTTP/2 preface goes to the http2 server, anything else to the http one.
  async listen(port = 0) {
    const h1 = http.createServer(this.handle);
    const h2 = http2.createServer(this.handle);
    h1.keepAliveTimeout = 60_000;
    const sockets = new Set();
    const router = net.createServer((socket) => {
      sockets.add(socket);
      socket.on("close", () => sockets.delete(socket));
      let seen = Buffer.alloc(0);
      const onData = (chunk) => {
        seen = Buffer.concat([seen, chunk]);
        const n = Math.min(seen.length, H2_PREFACE.length);
        const h2like = seen.subarray(0, n).equals(H2_PREFACE.subarray(0, n));
        if (h2like && seen.length < H2_PREFACE.length) return; // wait for more bytes
        socket.off("data", onData);
        socket.pause();
        socket.unshift(seen);
        (h2like ? h2 : h1).emit("connection", socket);
        process.nextTick(() => socket.resume());
      };
      socket.on("data", onData);
      socket.on("error", () => {});
    });
    await new Promise((resolve, reject) => {
      router.once("error", reject);
      router.listen(port, "127.0.0.1", resolve);
    });
    this.port = router.address().port;
    this.close = () =>
      new Promise((resolve) => {
        for (const s of sockets) s.destroy();
        router.close(() => resolve());
      });
    return this.port;
  }
}
