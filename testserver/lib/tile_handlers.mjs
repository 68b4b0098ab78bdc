// Map tiles under /tiles/: generated 256 × 256 PNGs, a colour and a grid made from z, x and y,
// in the three built-in path forms and a server form that needs an access key:
//   /tiles/[<subdomain>/]osm/{z}/{x}/{y}.png
//   /tiles/[<subdomain>/]esri/ArcGIS/rest/services/World_Street_Map/MapServer/tile/{z}/{y}/{x}
//   /tiles/[<subdomain>/]google/vt/lyrs=y&hl=en&x={x}&y={y}&z={z}&s=Ga&style=…
//   /tiles/[<subdomain>/]server/{z}/{x}/{y}.png?key=<TILE_ACCESS_KEY>
// A subdomain is a leading segment such as "mt0" or "a". Each request is in the journal under
// the method "tile" with its headers, its form, subdomain and z, x, y (the key is not kept);
// faults for the method "tile" fail tiles on demand.
import { deflateSync } from "node:zlib";
import { setTimeout as sleep } from "node:timers/promises";
import { applyRawFault } from "./api.mjs";
import { RAW_KINDS } from "./calls.mjs";

export const TILE_PREFIX = "/tiles/";
export const TILE_ACCESS_KEY = "demo-tile-key";

const FORMS = [
  ["osm", /^osm\/(\d+)\/(-?\d+)\/(-?\d+)\.png$/, (m) => [m[1], m[2], m[3]]],
  ["esri", /^esri\/ArcGIS\/rest\/services\/World_Street_Map\/MapServer\/tile\/(\d+)\/(-?\d+)\/(-?\d+)$/, (m) => [m[1], m[3], m[2]]],
  ["google", /^google\/vt\/lyrs=y&hl=en&x=(-?\d+)&y=(-?\d+)&z=(\d+)&s=Ga(&.*)?$/, (m) => [m[3], m[1], m[2]]],
  ["server", /^server\/(\d+)\/(-?\d+)\/(-?\d+)\.png$/, (m) => [m[1], m[2], m[3]]],
];
const SUBDOMAIN = /^(mt\d|[a-d])\//;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// One PNG chunk: length, type, data and CRC.
export function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// The colour of a tile: a hue from its place, lighter at deeper levels.
export function tileColour(z, x, y) {
  return [(z * 40 + x * 23) % 200 + 40, (z * 17 + y * 31) % 200 + 40, (x * 13 + y * 7 + 90) % 200 + 40];
}

const cache = new Map();
export function tilePng(z, x, y) {
  const key = `${z}/${x}/${y}`;
  if (cache.has(key)) return cache.get(key);
  const size = 256;
  const [r, g, b] = tileColour(z, x, y);
  const rows = Buffer.alloc((size * 3 + 1) * size);
  for (let row = 0; row < size; row++) {
    const at = row * (size * 3 + 1);
    rows[at] = 0;
    for (let col = 0; col < size; col++) {
      const grid = row % 64 === 0 || col % 64 === 0 || row === size - 1 || col === size - 1;
      const p = at + 1 + col * 3;
      rows[p] = grid ? r >> 1 : r;
      rows[p + 1] = grid ? g >> 1 : g;
      rows[p + 2] = grid ? b >> 1 : b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // RGB
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  if (cache.size > 4096) cache.clear();
  cache.set(key, png);
  return png;
}

function plain(res, status, text) {
  res.writeHead(status, { "content-type": "text/plain" });
  res.end(text);
}

export async function serveTile(fixture, req, res, url) {
  let rest = decodeURIComponent(url.pathname.slice(TILE_PREFIX.length));
  let subdomain = null;
  const sub = SUBDOMAIN.exec(rest);
  if (sub) {
    subdomain = sub[1];
    rest = rest.slice(sub[0].length);
  }
  let found = null;
  for (const [form, pattern, order] of FORMS) {
    const m = pattern.exec(rest);
    if (m) {
      const [z, x, y] = order(m).map(Number);
      found = { form, z, x, y };
      break;
    }
  }
  const fault = fixture.faults.take("tile");
  fixture.journal.add({
    method: "tile",
    transport: "http",
    metadata: Object.fromEntries(Object.entries(req.headers).filter(([k]) => !k.startsWith(":"))),
    request: { ...(found ?? { form: null }), subdomain, keyed: url.searchParams.has("key") },
    fault: fault?.kind,
  });
  if (fault && RAW_KINDS.has(fault.kind)) return applyRawFault(req, res, fault, "image/png");
  if (fault?.kind === "delay") await sleep(fault.delayMs);
  if (fault?.kind === "oversize") {
    // 17 MiB of zeros, more than a tile may have: the client is to break off.
    const body = Buffer.alloc(17 * 1024 * 1024);
    res.writeHead(200, { "content-type": "image/png", "content-length": String(body.length) });
    res.end(body);
    return;
  }
  if (!found) return plain(res, 404, "no such tile form");
  const { form, z, x, y } = found;
  if (form === "server" && url.searchParams.get("key") !== TILE_ACCESS_KEY) return plain(res, 403, "access key needed");
  const side = 2 ** z;
  if (z > 22 || x < 0 || y < 0 || x >= side || y >= side) return plain(res, 404, "outside the world");
  res.writeHead(200, { "content-type": "image/png", "cache-control": "max-age=3600" });
  res.end(tilePng(z, x, y));
}
