// The fixture server: state shared by both tiers, the request router, and
// the listener that serves HTTP/1.1 and HTTP/2 on one port, in clear text or
// over TLS.
import http from "node:http";
import net from "node:net";
import { randomBytes, randomUUID } from "node:crypto";
import { ApiTier, LazyDescriptor } from "./api.mjs";
import { Faults, Journal } from "./calls.mjs";
import { serveControl } from "./control.mjs";
import { HookEndpoint } from "./hook_handlers.mjs";
import { DemoOrganisation, database } from "./demo.mjs";
import { ExternalSignIn } from "./external_sign_in.mjs";
import { handlers as defaultHandlers } from "./handlers.mjs";
import { RestEndpoints, newToken, signIdToken } from "./rest.mjs";
import { TILE_PREFIX, serveTile } from "./tile_handlers.mjs";
import { isLargeAnswerPath, serveLargeAnswer } from "./large_answer_handlers.mjs";
import { isHelpDeskPath, serveHelpDesk } from "./help_desk.mjs";
import { isReportClientPath, serveReportClient } from "./report_client.mjs";
import { isLocationSearchPath, serveLocationSearch } from "./location_search_handlers.mjs";
import { isUploadPath, serveUpload } from "./document_uploads.mjs";
import { isImportUploadPath, serveImportUpload } from "./import_upload_handlers.mjs";
import { setGeoPackageReader } from "./geopackage_handlers.mjs";
import { releaseScratchFolders } from "./scratch_folders.mjs";

export { LazyDescriptor };

const H2_PREFACE = Buffer.from("PRI * HTTP/2.0");

export class Fixture {
  // `tls`: { cert, key } (PEM texts) to serve over TLS instead of clear text.
  // `geopackageReader`: the path of tools/geopackage_reader, which reads uploaded GeoPackages.
  // `descriptor`: the path of the descriptor set, or a LazyDescriptor of one.
  constructor({ descriptor, settings = {}, users = [], assets = 0, handlers = defaultHandlers, tls, geopackageReader }) {
    this.tls = tls;
    if (geopackageReader) setGeoPackageReader(geopackageReader);
    this.heldStreams = new Set();
    this.releasePermits = 0;
    this.demo = new DemoOrganisation({ settings, generatedAssets: assets });
    this.extraUsers = users;
    this.demo.users.push(...users);
    this.journal = new Journal();
    this.faults = new Faults();
    this.idTokenKey = randomBytes(32);
    this.resetSessions();
    // A process that serves many fixtures hands each the descriptors it built once.
    const descriptors = descriptor instanceof LazyDescriptor ? descriptor : new LazyDescriptor(descriptor);
    this.api = new ApiTier({ descriptor: descriptors, handlers, fixture: this });
    this.rest = new RestEndpoints(this);
    this.hook = new HookEndpoint();
    this.externalSignIn = new ExternalSignIn(this);
    this.port = 0;
  }

  resetSessions() {
    this.apiSessions = new Map(); // API access token -> session
    this.apiCodes = new Map(); // one-time code for /auth -> pending sign-in
    this.servicesTokens = { access: new Map(), refresh: new Map(), codes: new Map() };
  }

  ownAddress() {
    return `${this.tls ? "https" : "http"}://127.0.0.1:${this.port}`;
  }

  // Server streams wait here between their messages while the holdStreams
  // setting is on, until releaseStreams() (POST /__control/release) or the
  // call's end. A release while no stream waits lets the next wait pass, so a
  // release may come before the stream has reached its wait; only while the setting is on,
  // since a stream that comes to its wait with the setting off does not wait, and a release
  // left over from then would let a later held stream go on at once.
  holdStream(signal) {
    if (!this.demo.settings.holdStreams || signal?.aborted) return Promise.resolve();
    if (this.releasePermits > 0) {
      this.releasePermits -= 1;
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      const release = () => {
        this.heldStreams.delete(release);
        signal?.removeEventListener("abort", release);
        resolve();
      };
      this.heldStreams.add(release);
      signal?.addEventListener("abort", release);
    });
  }

  // Answers how many waiting streams went on.
  releaseStreams() {
    const held = [...this.heldStreams];
    if (held.length === 0 && this.demo.settings.holdStreams) this.releasePermits += 1;
    for (const release of held) release();
    return held.length;
  }

  resetStreams() {
    this.releasePermits = 0;
    for (const release of [...this.heldStreams]) release();
  }

  // Ends the fixture in a process that goes on serving others (pool.mjs): held streams go on,
  // the listeners close with their connections, and the folders of what it was sent go.
  async dispose() {
    this.resetStreams();
    await Promise.all([this.close?.(), this.externalSignIn.close()]);
    releaseScratchFolders(this.demo);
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
      if (url.pathname === "/provider/authorize") return this.externalSignIn.serveProvider(req, res, url);
      if (url.pathname.startsWith(TILE_PREFIX)) return await serveTile(this, req, res, url);
      if (isLargeAnswerPath(url.pathname)) return await serveLargeAnswer(req, res, url);
      if (req.method === "GET" && isHelpDeskPath(url.pathname)) return serveHelpDesk(this, req, res, url);
      if (req.method === "GET" && isReportClientPath(url.pathname)) return serveReportClient(this, req, res);
      if (isLocationSearchPath(url.pathname)) return await serveLocationSearch(this, req, res, url);
      if (this.api.isRpcPath(url.pathname)) return await this.api.serve(req, res);
      if (isUploadPath(url.pathname)) return await serveUpload(this, req, res, url);
      if (isImportUploadPath(url.pathname)) return await serveImportUpload(this, req, res, url);
      return await this.rest.serve(req, res, url);
    } catch (e) {
      if (!res.headersSent) {
        res.writeHead(500, { "content-type": "text/plain" });
        res.end(String(e?.stack ?? e));
      } else res.destroy?.();
    }
  };

  // Binds 127.0.0.1:port. In clear text each connection is routed by its
  // first bytes: the HTTP/2 preface goes to the http2 server, anything else to
  // the http one. Over TLS, ALPN decides: "h2" is HTTP/2, "http/1.1" (or none)
  // HTTP/1.1.
  async listen(port = 0) {
    const sockets = new Set();
    const track = (socket) => {
      sockets.add(socket);
      socket.on("close", () => sockets.delete(socket));
    };
    const router = this.tls ? await this.secureServer(track) : this.clearTextRouter(track);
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

  async secureServer(track) {
    const { default: http2 } = await import("node:http2");
    const server = http2.createSecureServer({ ...this.tls, allowHTTP1: true, ALPNProtocols: ["h2", "http/1.1"] }, this.handle);
    server.on("connection", track);
    // A client that fails the handshake (it does not trust us) is no server fault.
    server.on("tlsClientError", () => {});
    return server;
  }

  clearTextRouter(track) {
    const h1 = http.createServer(this.handle);
    h1.keepAliveTimeout = 60_000;
    // Node's http2 module and the HTTP/2 server come at the first HTTP/2 connection: loading
    // the module is a good part of a start, and many runs speak HTTP/1.1 only.
    let h2;
    const h2Server = () => (h2 ??= import("node:http2").then(({ default: http2 }) => http2.createServer(this.handle)));
    return net.createServer((socket) => {
      track(socket);
      let seen = Buffer.alloc(0);
      const onData = (chunk) => {
        seen = Buffer.concat([seen, chunk]);
        const n = Math.min(seen.length, H2_PREFACE.length);
        const h2like = seen.subarray(0, n).equals(H2_PREFACE.subarray(0, n));
        if (h2like && seen.length < H2_PREFACE.length) return; // wait for more bytes
        socket.off("data", onData);
        socket.pause();
        socket.unshift(seen);
        const hand = (server) => {
          if (socket.destroyed) return;
          server.emit("connection", socket);
          process.nextTick(() => socket.resume());
        };
        if (h2like) h2Server().then(hand);
        else hand(h1);
      };
      socket.on("data", onData);
      socket.on("error", () => {});
    });
  }
}
