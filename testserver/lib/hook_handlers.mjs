// The server-extension hook endpoint: `POST /hooks/extension` answers the status and the raw
// body text that `PUT /__control/hook` ({status, body}) set last; 200 with "{}" by default and
// after a reset. Its requests land in the journal like every REST call.
export const HOOK_PATH = "/hooks/extension";

export class HookEndpoint {
  constructor() {
    this.reset();
  }

  reset() {
    this.status = 200;
    this.body = "{}";
  }

  set({ status, body }) {
    if (status !== undefined) {
      if (!Number.isInteger(status) || status < 100 || status > 599) throw new Error(`bad hook status ${status}`);
      this.status = status;
    }
    if (body !== undefined) this.body = typeof body === "string" ? body : JSON.stringify(body);
    return { status: this.status, body: this.body };
  }

  serve(res) {
    res.writeHead(this.status, { "content-type": "application/json; charset=utf-8" });
    res.end(this.body);
  }
}
