// The `Headers` of the server's bundle (lib/server_bundle.mjs gives it to every module bundled
// there, connect's included, in place of the global one).
//
// Node 20's global Headers is undici's: the first use of it (connect makes one at a server's
// first call) loads and compiles the whole of node's bundled undici, fetch and all, about 50 ms
// of CPU, without a code cache, in each of the thousand servers a test run starts. This one
// keeps what the server's exchanges use of that interface and behaves as undici's does there:
// names are matched without case and listed in lower case, in order of their code units;
// values lose their leading and trailing whitespace and an appended value joins the one before
// with ", ", except that each Set-Cookie stays a line of its own; an invalid name or value is
// a TypeError (test/fixture_headers.test.mjs holds it against the global one).

const TOKEN = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
const EDGE_WHITESPACE = /^[\t\n\r ]+|[\t\n\r ]+$/g;
const FORBIDDEN_IN_VALUE = /[\0\r\n]/;
const NOT_LATIN1 = /[^\0-\xff]/;
const SET_COOKIE = "set-cookie";

function headerName(name, method) {
  const text = String(name);
  if (!TOKEN.test(text)) throw new TypeError(`Headers.${method}: "${text}" is an invalid header name.`);
  return text.toLowerCase();
}

function headerValue(value, method) {
  const text = String(value);
  if (NOT_LATIN1.test(text)) throw new TypeError(`Headers.${method}: the value is not a ByteString.`);
  const trimmed = text.replace(EDGE_WHITESPACE, "");
  if (FORBIDDEN_IN_VALUE.test(trimmed)) throw new TypeError(`Headers.${method}: "${trimmed}" is an invalid header value.`);
  return trimmed;
}

export class Headers {
  // name (lower case) → its value; Set-Cookie's is the array of its lines.
  #values = new Map();

  constructor(init = undefined) {
    if (init === undefined || init === null) {
      if (init === null) throw new TypeError("Headers constructor: the init is not an object.");
      return;
    }
    if (typeof init !== "object" && typeof init !== "function") throw new TypeError("Headers constructor: the init is not an object.");
    if (typeof init[Symbol.iterator] === "function") {
      for (const pair of init) {
        const entry = [...pair];
        if (entry.length !== 2) throw new TypeError("Headers constructor: expected name/value pair to be length 2.");
        this.append(entry[0], entry[1]);
      }
      return;
    }
    for (const name of Object.keys(init)) this.append(name, init[name]);
  }

  append(name, value) {
    const key = headerName(name, "append");
    const text = headerValue(value, "append");
    const before = this.#values.get(key);
    if (key === SET_COOKIE) {
      if (before === undefined) this.#values.set(key, [text]);
      else before.push(text);
    } else {
      this.#values.set(key, before === undefined ? text : `${before}, ${text}`);
    }
  }

  set(name, value) {
    const key = headerName(name, "set");
    const text = headerValue(value, "set");
    this.#values.set(key, key === SET_COOKIE ? [text] : text);
  }

  delete(name) {
    this.#values.delete(headerName(name, "delete"));
  }

  get(name) {
    const value = this.#values.get(headerName(name, "get"));
    if (value === undefined) return null;
    return Array.isArray(value) ? value.join(", ") : value;
  }

  has(name) {
    return this.#values.has(headerName(name, "has"));
  }

  getSetCookie() {
    return [...(this.#values.get(SET_COOKIE) ?? [])];
  }

  // The pairs as the interface lists them: by name, each Set-Cookie line on its own.
  #list() {
    const names = [...this.#values.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
    const list = [];
    for (const name of names) {
      const value = this.#values.get(name);
      if (Array.isArray(value)) for (const line of value) list.push([name, line]);
      else list.push([name, value]);
    }
    return list;
  }

  forEach(callback, thisArg = undefined) {
    if (typeof callback !== "function") throw new TypeError("Headers.forEach: the callback is not a function.");
    for (const [name, value] of this.#list()) callback.call(thisArg, value, name, this);
  }

  *entries() {
    yield* this.#list();
  }

  *keys() {
    for (const [name] of this.#list()) yield name;
  }

  *values() {
    for (const [, value] of this.#list()) yield value;
  }

  [Symbol.iterator]() {
    return this.entries();
  }

  get [Symbol.toStringTag]() {
    return "Headers";
  }
}
