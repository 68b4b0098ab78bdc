// Loads the descriptor set the build writes and finds a service in it, with Node's built-ins
// only. Usage: node find_service.mjs <descriptor set> <package>.<Service>
import { readFileSync } from 'node:fs';

const [file, wanted] = process.argv.slice(2);
const bytes = readFileSync(file);

function varint(buf, pos) {
  let value = 0n;
  let shift = 0n;
  for (;;) {
    const b = buf[pos++];
    if (b === undefined) throw new Error('truncated varint');
    value |= BigInt(b & 0x7f) << shift;
    if ((b & 0x80) === 0) return [value, pos];
    shift += 7n;
  }
}

// The fields of one message as [number, value] pairs; length-delimited values are sub-buffers.
function fields(buf) {
  const out = [];
  let pos = 0;
  while (pos < buf.length) {
    let tag;
    [tag, pos] = varint(buf, pos);
    const number = Number(tag >> 3n);
    const type = Number(tag & 7n);
    if (type === 0) {
      let v;
      [v, pos] = varint(buf, pos);
      out.push([number, v]);
    } else if (type === 2) {
      let length;
      [length, pos] = varint(buf, pos);
      const end = pos + Number(length);
      if (end > buf.length) throw new Error('truncated field');
      out.push([number, buf.subarray(pos, end)]);
      pos = end;
    } else if (type === 1) {
      pos += 8;
    } else if (type === 5) {
      pos += 4;
    } else {
      throw new Error(`unexpected wire type ${type}`);
    }
  }
  return out;
}

// FileDescriptorSet.file = 1; FileDescriptorProto.package = 2, .service = 6;
// ServiceDescriptorProto.name = 1, .method = 2.
const services = [];
for (const [n, file] of fields(bytes)) {
  if (n !== 1) continue;
  const parts = fields(file);
  const pkg = parts.find(([k]) => k === 2)?.[1]?.toString('utf8') ?? '';
  for (const [k, service] of parts) {
    if (k !== 6) continue;
    const sp = fields(service);
    const name = sp.find(([f]) => f === 1)[1].toString('utf8');
    services.push({ name: `${pkg}.${name}`, methods: sp.filter(([f]) => f === 2).length });
  }
}
const found = services.find((s) => s.name === wanted);
if (!found) {
  console.error(`${wanted} not found among ${services.length} services`);
  process.exit(1);
}
console.log(`${wanted}: ${found.methods} methods; ${services.length} services in ${file}`);
