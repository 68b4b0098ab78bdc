// The report viewer's client script, served under its distribution path from the stand-in
// report_client_stub.js, readable by pages of any origin (the viewer's page has none).
import { readFileSync } from "node:fs";

export const REPORT_CLIENT_PATH = "/npm/powerbi-client@2.22.4/dist/powerbi.min.js";
const stub = readFileSync(new URL("./report_client_stub.js", import.meta.url));

export function isReportClientPath(pathname) {
  return pathname === REPORT_CLIENT_PATH;
}

export function serveReportClient(fixture, req, res) {
  fixture.journal.add({ method: "reportclient", transport: "http", request: { path: REPORT_CLIENT_PATH } });
  res.writeHead(200, {
    "Content-Type": "text/javascript; charset=utf-8",
    "Access-Control-Allow-Origin": "*",
    "Content-Length": stub.length,
  });
  res.end(stub);
}
