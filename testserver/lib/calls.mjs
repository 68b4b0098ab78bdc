// The journal of received calls and the queue of injected faults.
import { Code } from "./third_party.mjs";

export class Journal {
  constructor() {
    this.reset();
  }

  reset() {
    this.entries = [];
    this.seq = 0;
    this.changed();
  }

  // What a reader has seen of list(method): its length and its last entry's number.
  mark(method) {
    const calls = this.list(method);
    return `${calls.length}:${calls.at(-1)?.seq ?? 0}`;
  }

  // Answers list(method) once its mark differs from `known`, or after `waitMs`: a test that
  // polls the journal asks again only when a call has come, rather than many times a
  // millisecond while the client works towards it.
  async listAfter(method, known, waitMs) {
    const deadline = Date.now() + waitMs;
    while (this.mark(method) === known) {
      const left = deadline - Date.now();
      if (left <= 0) break;
      await new Promise((resolve) => {
        const timer = setTimeout(done, left);
        function done() {
          clearTimeout(timer);
          resolve();
        }
        (this.waiters ??= new Set()).add(done);
      });
    }
    return this.list(method);
  }

  changed() {
    const waiters = this.waiters;
    this.waiters = undefined;
    for (const wake of waiters ?? []) wake();
  }

  add({ method, transport, metadata, request, fault, text }) {
    const entry = {
      seq: ++this.seq,
      time: new Date().toISOString(),
      method,
      transport,
      metadata,
      request,
    };
    if (fault) entry.fault = fault;
    if (text !== undefined) entry.text = text;
    this.entries.push(entry);
    this.changed();
    return entry;
  }

  list(method) {
    return method ? this.entries.filter((e) => e.method === method) : this.entries;
  }
}

// Fault kinds. The first group is answered on the raw HTTP exchange, before
// the request reaches the RPC layer; the second inside the RPC layer.
export const RAW_KINDS = new Set(["drop", "http502", "html", "truncate"]);
// "unserved" answers as a method without a handler does (every method of the descriptor has one).
export const RPC_KINDS = new Set(["status", "delay", "reauth", "streamError", "volume", "unserved"]);
// Kinds of the document download paths (lib/document_downloads.mjs).
export const DOWNLOAD_FAULT_KINDS = new Set(["http404", "http500", "chunked", "cutBody", "shortBody"]);
// An HTTP answer of `status` with `message` as its body (the upload paths, lib/document_uploads.mjs).
export const UPLOAD_FAULT_KINDS = new Set(["httpStatus"]);
// A tile announcing more bytes than a tile may have (lib/tile_handlers.mjs).
export const TILE_FAULT_KINDS = new Set(["oversize"]);

export class Faults {
  constructor() {
    this.reset();
  }

  reset() {
    this.pending = [];
    this.nextId = 1;
  }

  // options: { method, kind, count = 1, code, message, delayMs, after, messages, bytes }
  add(options) {
    const kind = options.kind;
    if (!RAW_KINDS.has(kind) && !RPC_KINDS.has(kind) && !DOWNLOAD_FAULT_KINDS.has(kind) && !UPLOAD_FAULT_KINDS.has(kind) && !TILE_FAULT_KINDS.has(kind)) throw new Error(`unknown fault kind '${kind}'`);
    if (!options.method) throw new Error("fault needs a method");
    const count = options.count ?? 1;
    if (!Number.isInteger(count) || count < 1) throw new Error("count must be a positive integer");
    const after = kind === "streamError" ? (options.after ?? 1) : undefined;
    if (after !== undefined && (!Number.isInteger(after) || after < 0)) throw new Error("after must be a count of messages");
    const fault = {
      id: this.nextId++,
      method: options.method,
      kind,
      remaining: count,
      code:
        kind === "status" ? parseCode(options.code ?? "unavailable") : kind === "streamError" ? parseCode(options.code ?? "internal") : undefined,
      message: options.message ?? `injected ${kind}`,
      delayMs: kind === "delay" ? Number(options.delayMs ?? 5000) : undefined,
      after,
      messages: kind === "volume" ? Number(options.messages ?? 1) : undefined,
      bytes: kind === "volume" ? Number(options.bytes ?? 1024) : undefined,
      status: kind === "httpStatus" ? Number(options.status ?? 500) : undefined,
      contentType: kind === "httpStatus" ? options.contentType : undefined,
      reason: kind === "httpStatus" ? options.reason : undefined,
    };
    if (kind === "volume" && !(Number.isInteger(fault.messages) && fault.messages >= 0 && Number.isInteger(fault.bytes) && fault.bytes >= 8))
      throw new Error("volume needs a count of messages and at least 8 bytes each");
    this.pending.push(fault);
    return fault;
  }

  // Takes one use of the oldest pending fault for this method, or undefined.
  take(method) {
    const fault = this.pending.find((f) => f.method === method && f.remaining > 0);
    if (!fault) return undefined;
    fault.remaining -= 1;
    if (fault.remaining === 0) this.pending = this.pending.filter((f) => f !== fault);
    return fault;
  }

  list() {
    return this.pending;
  }
}

// A gRPC status given as a number (14), a code name ("unavailable",
// "UNAVAILABLE", "deadline_exceeded") or a camel-case name ("DeadlineExceeded").
export function parseCode(code) {
  if (typeof code === "number" && Code[code] !== undefined) return code;
  const key = String(code).replace(/[_\s-]/g, "").toLowerCase();
  for (const [name, value] of Object.entries(Code)) {
    if (typeof value === "number" && name.toLowerCase() === key) return value;
  }
  throw new Error(`unknown gRPC status '${code}'`);
}
