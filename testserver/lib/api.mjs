// The API tier's RPC side: every service of the loaded descriptor, served by
// connect-node over gRPC-Web (HTTP/1.1) and gRPC (HTTP/2), with the journal,
// the injected faults and the bearer-token check in front of the handlers.
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import {
  Code,
  ConnectError,
  FileDescriptorSetSchema,
  connectNodeAdapter,
  create,
  createContextKey,
  createContextValues,
  createFileRegistry,
  fromBinary,
  fromJson,
  toJson,
} from "./third_party.mjs";
import { RAW_KINDS } from "./calls.mjs";

const PACKAGE_PREFIX = "miravolt_api.";

// A placeholder that takes a bytes field's place while toJson writes the rest of a message.
const BYTES_PLACEHOLDER = new Uint8Array(1);
const TYPE_BYTES = 12; // protobuf-es's ScalarType.BYTES, descriptor.proto's number

// toJson of a request, with its top-level bytes fields encoded by node's base64 instead of
// protobuf-es's: that one builds the text a character at a time (about 0.2 s of CPU a MiB; a
// 64 MiB upload took some 14 s). The JSON is the same text, its keys in the same order.
export function requestToJson(schema, message, options) {
  let large;
  for (const field of schema.fields) {
    if (field.fieldKind !== "scalar" || field.scalar !== TYPE_BYTES || field.oneof) continue;
    const value = message[field.localName];
    if (value !== undefined && value.length > BYTES_PLACEHOLDER.length) (large ??= []).push([field, value]);
  }
  if (!large) return toJson(schema, message, options);
  const copy = { ...message };
  for (const [field] of large) copy[field.localName] = BYTES_PLACEHOLDER;
  const json = toJson(schema, copy, options);
  for (const [field, value] of large) json[options?.useProtoFieldName ? field.name : field.jsonName] = Buffer.from(value.buffer, value.byteOffset, value.length).toString("base64");
  return json;
}

export function loadDescriptor(path) {
  const set = fromBinary(FileDescriptorSetSchema, readFileSync(path));
  const registry = createFileRegistry(set);
  const services = [];
  for (const type of registry) if (type.kind === "service") services.push(type);
  return { registry, services };
}

// The services of a descriptor set, whose descriptors are built file by file as calls need
// them: decoding and building all of the set's files takes a good part of a start, and the
// file of a service with its imports is a half of them or less. At the start only the names
// are read from the set's bytes (each file's name, package, imports, services and their
// methods); a file is decoded as a whole when it is built.
export class LazyDescriptor {
  constructor(path) {
    this.protos = new Map(); // file name -> { bytes, dependency, proto once decoded }
    this.built = new Map(); // file name -> its descriptor
    this.registry = createFileRegistry(); // the types of every file built so far
    this.fileOfPath = new Map(); // "/package.Service/Method" -> the file of the service
    eachField(readFileSync(path), (number, bytes) => {
      if (number !== 1) return;
      const file = fileNames(bytes);
      this.protos.set(file.name, { bytes, dependency: file.dependency });
      const prefix = file.package ? `${file.package}.` : "";
      for (const service of file.services) {
        for (const method of service.methods) this.fileOfPath.set(`/${prefix}${service.name}/${method}`, file.name);
      }
    });
  }

  paths() {
    return this.fileOfPath.keys();
  }

  // The method of `path` and the registry of the files built so far (those of its service
  // and their imports among them); undefined for a path that names no method.
  method(path) {
    const fileName = this.fileOfPath.get(path);
    if (fileName === undefined) return undefined;
    const slash = path.lastIndexOf("/");
    const serviceName = path.slice(1, slash);
    const service = this.build(fileName).services.find((s) => s.typeName === serviceName);
    return { registry: this.registry, method: service.methods.find((m) => m.name === path.slice(slash + 1)) };
  }

  // Its imports first, each built once, so that every file is built from built imports. A
  // registry made from a file and its built imports adds the imports' imports too, again
  // for every path to them; so each import is handed over without its own imports, which a
  // file's types never name, and the file then gets the imports themselves.
  build(fileName) {
    let file = this.built.get(fileName);
    if (!file) {
      const entry = this.protos.get(fileName);
      for (const name of entry.dependency) if (this.protos.has(name)) this.build(name);
      const proto = fromBinary(FILE_DESCRIPTOR_PROTO, entry.bytes);
      const alone = (name) => {
        const dependency = this.built.get(name);
        return dependency && Object.create(dependency, { dependencies: { value: [] } });
      };
      file = createFileRegistry(proto, alone).getFile(fileName);
      file.dependencies = proto.dependency.map((name) => this.built.get(name));
      this.built.set(fileName, file);
      this.registry.addFile(file);
    }
    return file;
  }
}

const FILE_DESCRIPTOR_PROTO = FileDescriptorSetSchema.fields[0].message;
const utf8 = new TextDecoder();

// The names a FileDescriptorProto's bytes hold: name (1), package (2), dependency (3) and
// service (6), with each service's name (1) and its methods' (2) names (1).
function fileNames(bytes) {
  const file = { name: "", package: "", dependency: [], services: [] };
  eachField(bytes, (number, value) => {
    if (number === 1) file.name = utf8.decode(value);
    else if (number === 2) file.package = utf8.decode(value);
    else if (number === 3) file.dependency.push(utf8.decode(value));
    else if (number === 6) {
      const service = { name: "", methods: [] };
      eachField(value, (field, inner) => {
        if (field === 1) service.name = utf8.decode(inner);
        else if (field === 2) {
          let name = "";
          eachField(inner, (m, text) => {
            if (m === 1) name = utf8.decode(text);
          });
          service.methods.push(name);
        }
      });
      file.services.push(service);
    }
  });
  return file;
}

// Calls `visit(number, bytes)` for each length-delimited field of a message's bytes and
// passes over the others.
function eachField(bytes, visit) {
  let pos = 0;
  const varint = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      if (pos >= bytes.length) throw new Error("descriptor set: truncated varint");
      const byte = bytes[pos++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  };
  while (pos < bytes.length) {
    const tag = varint();
    const number = Math.floor(tag / 8);
    switch (tag % 8) {
      case 0:
        varint();
        break;
      case 1:
        pos += 8;
        break;
      case 2: {
        const length = varint();
        if (pos + length > bytes.length) throw new Error("descriptor set: truncated field");
        visit(number, bytes.subarray(pos, pos + length));
        pos += length;
        break;
      }
      case 5:
        pos += 4;
        break;
      default:
        throw new Error(`descriptor set: wire type ${tag % 8} of field ${number}`);
    }
  }
}

// "Service/Method" for a method of the package, the full name otherwise.
export function methodKey(method) {
  const service = method.parent.typeName;
  const name = service.startsWith(PACKAGE_PREFIX) ? service.slice(PACKAGE_PREFIX.length) : service;
  return `${name}/${method.name}`;
}

export function bearerToken(authorization) {
  const match = /^Bearer\s+(.+)$/i.exec(authorization ?? "");
  return match ? match[1].trim() : undefined;
}

function transportOf(contentType) {
  const type = String(contentType ?? "").toLowerCase();
  if (type.startsWith("application/grpc-web")) return "grpc-web";
  if (type.startsWith("application/grpc")) return "grpc";
  return "connect";
}

function headersObject(headers) {
  const out = {};
  for (const [name, value] of headers instanceof Headers ? headers.entries() : Object.entries(headers)) {
    if (name.startsWith(":")) continue;
    out[name] = Array.isArray(value) ? value.join(",") : String(value);
  }
  return out;
}

const kNodeRequest = createContextKey(undefined, { description: "node request" });

// "Service/Method" of a method's path, as methodKey names it.
function pathKey(path) {
  const name = path.slice(1);
  return name.startsWith(PACKAGE_PREFIX) ? name.slice(PACKAGE_PREFIX.length) : name;
}

export class ApiTier {
  // `descriptor`: a LazyDescriptor.
  constructor({ descriptor, handlers, fixture }) {
    this.descriptor = descriptor;
    this.fixture = fixture;
    this.paths = new Set(descriptor.paths());
    this.rawFaults = new WeakMap(); // node request -> fault taken at the raw layer
    this.handlers = handlers;
    this.adapters = new Map(); // path -> connect-node handler of that method alone
  }

  // The connect-node handler of one method, made at its first call: making them for every
  // method of the descriptor up front costs a good part of a start, and a run calls few.
  adapter(path) {
    let adapter = this.adapters.get(path);
    if (!adapter) {
      const { registry, method } = this.descriptor.method(path);
      adapter = connectNodeAdapter({
        grpc: true,
        grpcWeb: true,
        connect: true,
        routes: (router) => router.rpc(method, this.implement(method, registry)),
        contextValues: (req) => createContextValues().set(kNodeRequest, req),
      });
      this.adapters.set(path, adapter);
    }
    return adapter;
  }

  serviceNames() {
    return [...new Set([...this.paths].map((path) => path.slice(1, path.lastIndexOf("/"))))];
  }

  handledMethods() {
    return [...this.paths].map(pathKey).filter((k) => this.handlers[k]);
  }

  isRpcPath(pathname) {
    return this.paths.has(pathname);
  }

  // Entry from the HTTP servers for a path that names a method.
  async serve(req, res) {
    const path = new URL(req.url, "http://x").pathname;
    const key = pathKey(path);
    const fault = this.fixture.faults.take(key);
    if (fault && RAW_KINDS.has(fault.kind)) return this.rawFault(req, res, path, key, fault);
    if (fault) this.rawFaults.set(req, fault);
    return this.adapter(path)(req, res);
  }

  implement(method, registry) {
    const key = methodKey(method);
    const handler = this.handlers[key];
    const toJsonOpts = { registry };
    const fromJsonOpts = { registry, ignoreUnknownFields: true };
    const output = (json) => fromJson(method.output, json ?? {}, fromJsonOpts);

    const begin = async (requestJson, ctx) => {
      const req = ctx.values.get(kNodeRequest);
      const fault = req ? this.rawFaults.get(req) : undefined;
      this.fixture.journal.add({
        method: key,
        transport: transportOf(ctx.requestHeader.get("content-type")),
        metadata: headersObject(ctx.requestHeader),
        request: requestJson,
        fault: fault?.kind,
      });
      const token = bearerToken(ctx.requestHeader.get("authorization"));
      const session = this.fixture.apiSession(token);
      // A stream fails after its first messages; any other call fails at once.
      const failsNow = fault?.kind === "status" || (fault?.kind === "streamError" && method.methodKind !== "server_streaming");
      if (failsNow) throw new ConnectError(fault.message, fault.code);
      if (fault?.kind === "delay") {
        try {
          await sleep(fault.delayMs, undefined, { signal: ctx.signal });
        } catch {
          // The deadline (or the client's cancel) ended the wait.
          throw ctx.signal.reason instanceof ConnectError ? ctx.signal.reason : new ConnectError("deadline exceeded", Code.DeadlineExceeded);
        }
      }
      if (fault?.kind === "reauth") {
        // The token used is revoked: the call succeeds again once the client signs in anew.
        if (token) this.fixture.apiSessions.delete(token);
        throw new ConnectError("access token expired", Code.Unauthenticated);
      }
      if (this.fixture.demo.settings.requireAuth && !session) {
        throw new ConnectError("missing or invalid access token", Code.Unauthenticated);
      }
      if ((!handler || fault?.kind === "unserved") && fault?.kind !== "volume") throw new ConnectError(`${key} is not implemented by the fixture server`, Code.Unimplemented);
      const times = this.fixture.demo.settings.responseTimes;
      if (times) ctx.responseHeader.set("response-times", String(times));
      return {
        demo: this.fixture.demo,
        address: this.fixture.ownAddress(),
        session,
        user: session?.user ?? this.fixture.demo.users[0],
        method: key,
        signal: ctx.signal,
        hold: () => this.fixture.holdStream(ctx.signal),
        // A server stream's "streamError" fault: it fails after `after` messages.
        streamFault: fault?.kind === "streamError" ? fault : undefined,
        volume: fault?.kind === "volume" ? fault : undefined,
      };
    };

    switch (method.methodKind) {
      case "unary":
        return async (request, ctx) => {
          const json = requestToJson(method.input, request, toJsonOpts);
          const hctx = await begin(json, ctx);
          return output(await handler(json, hctx));
        };
      case "server_streaming":
        return async function* (request, ctx) {
          const json = requestToJson(method.input, request, toJsonOpts);
          const hctx = await begin(json, ctx);
          if (hctx.volume) {
            for (let index = 0; index < hctx.volume.messages; ++index) yield volumeMessage(method.output, index, hctx.volume.bytes);
            return;
          }
          const fault = hctx.streamFault;
          let sent = 0;
          if (fault?.after === 0) throw new ConnectError(fault.message, fault.code);
          for await (const item of await handler(json, hctx)) {
            yield output(item);
            if (++sent === fault?.after) throw new ConnectError(fault.message, fault.code);
          }
        };
      case "client_streaming":
        return async (requests, ctx) => {
          const json = [];
          for await (const request of requests) json.push(requestToJson(method.input, request, toJsonOpts));
          const hctx = await begin(json, ctx);
          return output(await handler(json, hctx));
        };
      default:
        return async function* (requests, ctx) {
          const json = [];
          for await (const request of requests) json.push(requestToJson(method.input, request, toJsonOpts));
          await begin(json, ctx);
          throw new ConnectError(`${key}: bidirectional streams are not served`, Code.Unimplemented);
        };
    }
  }

  // Faults that break the HTTP exchange itself: the RPC layer never sees these calls.
  async rawFault(req, res, path, key, fault) {
    const body = await readBody(req);
    this.fixture.journal.add({
      method: key,
      transport: transportOf(req.headers["content-type"]),
      metadata: headersObject(req.headers),
      request: this.decodeFirstFrame(path, body),
      fault: fault.kind,
    });
    const grpcWeb = transportOf(req.headers["content-type"]) === "grpc-web";
    applyRawFault(req, res, fault, grpcWeb ? "application/grpc-web+proto" : "application/grpc+proto");
  }

  decodeFirstFrame(path, body) {
    try {
      const { registry, method } = this.descriptor.method(path);
      if (body.length < 5 || body[0] !== 0) return null;
      const length = body.readUInt32BE(1);
      const message = fromBinary(method.input, body.subarray(5, 5 + length));
      return toJson(method.input, message, { registry });
    } catch {
      return null;
    }
  }
}

// A "volume" fault's message number `index`: an empty message of the method's type padded
// with one unknown length-delimited field (number 536870000) to `bytes` bytes in all, whose
// content starts with the index as four big-endian bytes.
const PAD_TAG_BYTES = 5; // the varint of field 536870000, wire type 2
function volumeMessage(schema, index, bytes) {
  const lengthBytes = (n) => (n < 0x80 ? 1 : n < 0x4000 ? 2 : n < 0x200000 ? 3 : n < 0x10000000 ? 4 : 5);
  let content = bytes - PAD_TAG_BYTES - 1;
  while (content > 0 && PAD_TAG_BYTES + lengthBytes(content) + content > bytes) content -= 1;
  const length = [];
  for (let n = content; ; n >>>= 7) {
    if (n < 0x80) {
      length.push(n);
      break;
    }
    length.push((n & 0x7f) | 0x80);
  }
  const data = Buffer.alloc(length.length + content, 0x5a);
  data.set(length, 0);
  data.writeUInt32BE(index >>> 0, length.length);
  const message = create(schema);
  message.$unknown = [{ no: 536870000, wireType: 2, data }];
  return message;
}

export function readBody(req, limit = 64 * 1024 * 1024) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error("request body too large"));
        req.destroy();
      } else chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function applyRawFault(req, res, fault, frameContentType) {
  switch (fault.kind) {
    case "drop":
      if (req.stream) req.stream.session.destroy();
      else req.socket.destroy();
      return;
    case "http502":
      res.writeHead(502, { "content-type": "text/plain" });
      res.end("Bad Gateway");
      return;
    case "html":
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end("<!DOCTYPE html><html><head><title>Maintenance</title></head><body><h1>Service temporarily unavailable</h1></body></html>");
      return;
    case "truncate": {
      // A data frame announcing 64 bytes of which only 3 arrive, and no trailers.
      const frame = Buffer.from([0x00, 0x00, 0x00, 0x00, 0x40, 0x08, 0x01, 0x12]);
      res.writeHead(200, { "content-type": frameContentType });
      res.end(frame);
      return;
    }
  }
}
