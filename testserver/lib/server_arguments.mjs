// The command line of a fixture server (server.mjs), read into what `Fixture` and its listeners
// take. The pool (pool.mjs) reads the same arguments for each fixture it is asked for.
import { readFileSync } from "node:fs";
import { parseArgs } from "node:util";

export const USAGE =
  "usage: server.mjs --descriptor <file> [--port N] [--config <json file>] [--assets N] [--tls-cert <pem> --tls-key <pem>] [--signin-port N] [--geopackage-reader <path>]";

// A command line that cannot start a server; its message says why.
export class UsageError extends Error {}

const OPTIONS = {
  descriptor: { type: "string" },
  port: { type: "string", default: "0" },
  config: { type: "string" },
  assets: { type: "string", default: "0" },
  "tls-cert": { type: "string" },
  "tls-key": { type: "string" },
  "signin-port": { type: "string" },
  "geopackage-reader": { type: "string" },
  help: { type: "boolean", short: "h" },
};

const portNumber = (text, name) => {
  const value = Number(text);
  if (!Number.isInteger(value) || value < 0 || value > 65535) throw new UsageError(`${name} must be 0..65535`);
  return value;
};

// `argv`: the arguments after the script's name. Answers { help: true } for --help, else
// { port, signInPort (undefined without --signin-port), fixture: the options of `Fixture` };
// throws a UsageError for a wrong command line, a config that cannot be read or a TLS pair
// that is half given or unreadable.
export function parseServerArguments(argv) {
  let args;
  try {
    ({ values: args } = parseArgs({ args: argv, options: OPTIONS }));
  } catch (e) {
    throw new UsageError(e.message);
  }
  if (args.help) return { help: true };
  if (!args.descriptor) throw new UsageError("--descriptor is required");
  const port = portNumber(args.port, "--port");
  const assets = Number(args.assets);
  if (!Number.isInteger(assets) || assets < 0) throw new UsageError("--assets must be a count");

  let config = {};
  if (args.config) {
    try {
      config = JSON.parse(readFileSync(args.config, "utf8"));
    } catch (e) {
      throw new UsageError(`cannot read --config: ${e.message}`);
    }
  }
  const { users = [], ...settings } = config;

  if (!args["tls-cert"] !== !args["tls-key"]) throw new UsageError("--tls-cert and --tls-key go together");
  let tls;
  if (args["tls-cert"]) {
    try {
      tls = { cert: readFileSync(args["tls-cert"]), key: readFileSync(args["tls-key"]) };
    } catch (e) {
      throw new UsageError(`cannot read the TLS certificate or key: ${e.message}`);
    }
  }
  const signInPort = args["signin-port"] === undefined ? undefined : portNumber(args["signin-port"], "--signin-port");
  return {
    port,
    signInPort,
    fixture: { descriptor: args.descriptor, settings, users, assets, tls, geopackageReader: args["geopackage-reader"] },
  };
}
