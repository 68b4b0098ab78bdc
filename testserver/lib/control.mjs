// Test controls under /__control/, answered to loopback peers only.
import { readBody } from "./api.mjs";
import { application, database } from "./demo.mjs";
import { addScriptedJob } from "./job_handlers.mjs";
import { addDemoImportJobs } from "./import_job_handlers.mjs";
import { importUploads } from "./import_upload_handlers.mjs";
import { geoPackageImports } from "./geopackage_handlers.mjs";

function json(res, status, body) {
  res.writeHead(status, { "content-type": "application/json; charset=utf-8" });
  res.end(JSON.stringify(body));
}

function isLoopback(address) {
  const a = String(address ?? "");
  return a === "::1" || a.startsWith("127.") || a.startsWith("::ffff:127.");
}

export async function serveControl(fixture, req, res, url) {
  if (!isLoopback(req.socket?.remoteAddress)) return json(res, 403, { error: "loopback only" });
  let body = {};
  try {
    const text = (await readBody(req)).toString("utf8");
    if (text.trim()) body = JSON.parse(text);
  } catch (e) {
    return json(res, 400, { error: `body is not JSON: ${e.message}` });
  }
  const route = `${req.method} ${url.pathname.replace(/\/+$/, "")}`;
  const demo = fixture.demo;
  try {
    switch (route) {
      case "GET /__control/journal": {
        // With `known` (a `mark` as an earlier answer gave it) and `wait` (ms, at most 1000):
        // answered once the calls differ from what was known, or when the wait ends.
        const method = url.searchParams.get("method");
        const known = url.searchParams.get("known");
        const wait = Math.min(Number(url.searchParams.get("wait") ?? 0) || 0, 1000);
        const calls = known !== null && wait > 0 ? await fixture.journal.listAfter(method, known, wait) : fixture.journal.list(method);
        return json(res, 200, { calls, mark: fixture.journal.mark(method) });
      }
      case "DELETE /__control/journal":
      case "POST /__control/journal/reset":
        fixture.journal.reset();
        return json(res, 200, {});
      case "GET /__control/faults":
        return json(res, 200, { faults: fixture.faults.list() });
      case "POST /__control/faults": {
        const wanted = Array.isArray(body) ? body : [body];
        return json(res, 201, { faults: wanted.map((f) => fixture.faults.add(f)) });
      }
      case "DELETE /__control/faults":
        fixture.faults.reset();
        return json(res, 200, {});
      case "GET /__control/settings":
        return json(res, 200, demo.settings);
      case "PUT /__control/settings":
      case "PATCH /__control/settings":
        demo.updateSettings(body);
        // Streams no longer wait: a release given ahead of a wait is void.
        if (!demo.settings.holdStreams) fixture.releasePermits = 0;
        return json(res, 200, demo.settings);
      case "POST /__control/reset":
        demo.resetSettings();
        demo.resetData();
        fixture.journal.reset();
        fixture.faults.reset();
        if (url.searchParams.get("sessions") === "1") fixture.resetSessions();
        fixture.resetStreams();
        fixture.hook.reset();
        return json(res, 200, {});
      case "PUT /__control/hook":
        return json(res, 200, fixture.hook.set(body));
      case "POST /__control/jobs":
        // A scripted job (or several, as an array): JobsService/GetJobState walks its steps.
        return json(res, 201, Array.isArray(body) ? body.map((j) => addScriptedJob(demo, j)) : addScriptedJob(demo, body));
      case "POST /__control/import_jobs":
        // The demo organisation's import jobs (import_job_handlers.mjs).
        return json(res, 201, addDemoImportJobs(demo));
      case "GET /__control/import_uploads":
        // What the import endpoints and the document import received (import_upload_handlers.mjs).
        return json(res, 200, importUploads(demo));
      case "GET /__control/geopackage_imports":
        // The saved options and imported features of GeoPackage jobs (geopackage_handlers.mjs).
        return json(res, 200, geoPackageImports(demo));
      case "POST /__control/release":
        // Lets every server stream held by the holdStreams setting go on (or,
        // when none waits, the next one to wait).
        return json(res, 200, { released: fixture.releaseStreams() });
      case "POST /__control/token": {
        // An API session without the sign-in dance, for tests that only need a token.
        const user = demo.findUser(body.username ?? demo.users[0].Username);
        if (!user) return json(res, 404, { error: `no user '${body.username}'` });
        const session = await fixture.createApiSession(user, body.deviceId ?? "test-device");
        return json(res, 200, { access_token: session.token, id_token: session.idToken, session_id: session.sessionId });
      }
      case "GET /__control/info":
        return json(res, 200, {
          address: fixture.ownAddress(),
          signInAddress: fixture.externalSignIn.port ? fixture.externalSignIn.address() : null,
          application: application(demo.settings, fixture.ownAddress()),
          database: database(),
          users: demo.users.map(({ Username, password, ID }) => ({ Username, password, ID })),
          services: fixture.api.serviceNames(),
          handlers: fixture.api.handledMethods(),
        });
    }
  } catch (e) {
    return json(res, 400, { error: e.message });
  }
  return json(res, 404, { error: `no control ${route}` });
}
