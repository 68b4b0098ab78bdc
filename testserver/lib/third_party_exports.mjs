// What the server takes from protobuf-es and connect, in one place: lib/third_party.mjs
// loads it either bundled into one file or straight from the packages.
export { create, createFileRegistry, fromBinary, fromJson, toJson } from "@bufbuild/protobuf";
export { FileDescriptorSetSchema } from "@bufbuild/protobuf/wkt";
export { Code, ConnectError, createContextKey, createContextValues } from "@connectrpc/connect";
export { connectNodeAdapter } from "@connectrpc/connect-node";
