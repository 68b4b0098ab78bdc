// The work-order PDF export routes: the bearer token and the content type are checked, the
// ids are path segments, the status runs to "Succeeded" and the file is a one-page PDF; the
// modes of the setting `workOrderExport` fail the export where the client's tests need it.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, beforeEach, describe, test } from "node:test";
import { startServer } from "./helpers.mjs";
import { WORK_ORDER_EXPORT } from "../lib/work_order_handlers.mjs";

let server;
before(async () => {
  server = await startServer();
});
after(() => server.stop());
beforeEach(() => server.control("POST", "reset"));

const root = () =>
  `${server.base}/v1.0/myorg/groups/${encodeURIComponent(WORK_ORDER_EXPORT.WorkSpaceID)}/reports/${encodeURIComponent(WORK_ORDER_EXPORT.ReportID)}`;
const headers = { authorization: `Bearer ${WORK_ORDER_EXPORT.AccessToken}`, "content-type": "application/json" };
const start = (h = headers) => fetch(`${root()}/ExportTo`, { method: "POST", headers: h, body: JSON.stringify({ format: "PDF" }) });
const check = (id) => fetch(`${root()}/exports/${id}`, { headers }).then((r) => r.json());

describe("work-order export", () => {
  test("runs to a one-page PDF", async () => {
    const started = await start();
    assert.equal(started.status, 202);
    const { id } = await started.json();
    assert.deepEqual([(await check(id)).status, (await check(id)).status, (await check(id)).status], ["Running", "Running", "Succeeded"]);
    const file = await fetch(`${root()}/exports/${id}/file`, { headers });
    assert.equal(file.status, 200);
    const text = Buffer.from(await file.arrayBuffer()).toString("latin1");
    assert.match(text, /^%PDF-1\.4/);
    assert.match(text, /\/Count 1/);
  });

  test("refuses a wrong token, content type or report", async () => {
    assert.equal((await start({ ...headers, authorization: "Bearer other" })).status, 401);
    assert.equal((await start({ authorization: headers.authorization })).status, 415);
    const wrong = await fetch(`${server.base}/v1.0/myorg/groups/workspace/west%204/reports/x/ExportTo`, { method: "POST", headers });
    assert.equal(wrong.status, 404);
  });

  test("the client scripts/run starts exports its work orders here", () => {
    // Without the host the running client's work-order preview fails at once.
    const script = readFileSync(new URL("../../scripts/run", import.meta.url), "utf8");
    assert.match(script, /"businessIntelligenceHost": "\$address"/);
  });

  test("modes fail the start, fail at a check or keep running", async () => {
    await server.control("PATCH", "settings", { workOrderExport: { start401: true } });
    assert.equal((await start()).status, 401);
    await server.control("PATCH", "settings", { workOrderExport: { failedAt: 2 } });
    let { id } = await (await start()).json();
    assert.deepEqual([(await check(id)).status, (await check(id)).status], ["Running", "Failed"]);
    assert.equal((await fetch(`${root()}/exports/${id}/file`, { headers })).status, 404);
    await server.control("PATCH", "settings", { workOrderExport: { running: true } });
    ({ id } = await (await start()).json());
    for (let i = 0; i < 5; i++) assert.equal((await check(id)).status, "Running");
  });
});
