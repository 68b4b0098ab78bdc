#pragma once

#include <google/protobuf/compiler/code_generator.h>

#include <string>
#include <vector>

namespace client_generator {

// One row of the service table: the gRPC service, the client class that calls it and the
// getter of api::Api that builds that client.
struct ServiceRow {
    std::string service;
    std::string clientClass;
    std::string getter;
};

// Reads the service table (tab-separated rows; blank lines and lines starting with '#' are
// skipped). Answers false and an error text when the file cannot be read or a row is malformed.
bool readServiceTable(const std::string &path, std::vector<ServiceRow> *rows, std::string *error);

// "AssetServiceClient" -> "asset_service_client", "F1ServiceClient" -> "f1_service_client".
std::string snakeCase(const std::string &className);

// "GetAsset" -> "getAsset", "XGetDefectHistory" -> "xGetDefectHistory".
std::string operationName(const std::string &methodName);

// A protoc plugin that writes, for every service of the given files, one client class of the
// api library (api/<client>.h and .cpp), and the facade api::Api (api/api.h and .cpp) with one
// getter per row of the service table. The plugin parameter names the table: "table=<path>".
class ClientGenerator final : public google::protobuf::compiler::CodeGenerator {
public:
    bool Generate(const google::protobuf::FileDescriptor *file, const std::string &parameter,
        google::protobuf::compiler::GeneratorContext *context, std::string *error) const override;
    bool HasGenerateAll() const override { return true; }
    bool GenerateAll(const std::vector<const google::protobuf::FileDescriptor *> &files, const std::string &parameter,
        google::protobuf::compiler::GeneratorContext *context, std::string *error) const override;
    uint64_t GetSupportedFeatures() const override { return FEATURE_PROTO3_OPTIONAL; }
};

} // namespace client_generator
