// The server-extension hook endpoint: `POST /hooks/extension` answers the status and the raw
// body text that `PUT /__control/hook` ({status, body, contentType}) set last; 200 with "{}"
// as "application/json; charset=utf-8" by default and after a reset. Its requests land in the journal like every REST call.
export const HOOK_PATH = "/hooks/extension";

export class HookEndpoint {
  constructor() {
    this.reset();
  }

  reset() {
    this.status = 200;
    this.body = "{}";
    this.contentType = "application/json; charset=utf-8";
  }

  set({ status, body, contentType }) {
    if (status !== undefined) {
      if (!Number.isInteger(status) || status < 100 || status > 599) throw new Error(`bad hook status ${status}`);
      this.status = status;
    }
    if (body !== undefined) this.body = typeof body === "string" ? body : JSON.stringify(body);
    if (contentType !== undefined) this.contentType = String(contentType);
    return { status: this.status, body: this.body, contentType: this.contentType };
  }

  serve(res) {
    res.writeHead(this.status, { "content-type": this.contentType });
    // A body given as latin1 text is sent in that encoding, else as UTF-8.
    res.end(Buffer.from(this.body, /charset=(iso-8859-1|latin1)/i.test(this.contentType) ? "latin1" : "utf8"));
  }
}
