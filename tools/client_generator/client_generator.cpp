#include "client_generator.h"

#include <google/protobuf/compiler/plugin.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/printer.h>
#include <google/protobuf/io/zero_copy_stream.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace client_generator {

namespace pb = google::protobuf;

namespace {

// Names a client operation must not take: C++ keywords and the members of api::ServiceClient.
const std::set<std::string> &reservedNames()
{
    static const std::set<std::string> names = { "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand",
        "bitor", "bool", "break", "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl",
        "concept", "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
        "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit",
        "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
        "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
        "public", "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
        "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
        "while", "xor", "xor_eq",
        // api::ServiceClient
        "channel", "options", "unary", "serverStreaming", "clientStreaming" };
    return names;
}

std::string trim(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// The C++ name protoc gives a message: its namespace from the package, nested names joined
// with '_'.
std::string cppTypeName(const pb::Descriptor *message)
{
    const std::string &package = message->file()->package();
    std::string local = message->full_name().substr(package.empty() ? 0 : package.size() + 1);
    std::replace(local.begin(), local.end(), '.', '_');
    std::string ns;
    std::stringstream parts(package);
    for (std::string part; std::getline(parts, part, '.');)
        ns += "::" + part;
    return ns + "::" + local;
}

std::string generatedHeader(const pb::FileDescriptor *file)
{
    std::string name = file->name();
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".proto") == 0)
        name.resize(name.size() - 6);
    return name + ".pb.h";
}

void writeFile(pb::compiler::GeneratorContext *context, const std::string &name, const std::string &text)
{
    std::unique_ptr<pb::io::ZeroCopyOutputStream> out(context->Open(name));
    pb::io::Printer printer(out.get(), '$');
    printer.PrintRaw(text);
}

struct Operation {
    std::string name;
    std::string path;
    std::string request;
    std::string response;
    bool clientStreaming = false;
    bool serverStreaming = false;
};

std::string kindName(const Operation &op)
{
    if (op.serverStreaming)
        return "CallKind::ServerStreaming";
    if (op.clientStreaming)
        return "CallKind::ClientStreaming";
    return "CallKind::Unary";
}

// The declaration of one operation, with `prefix` before its name ("" or "Client::").
std::string signature(const Operation &op, const std::string &prefix)
{
    if (op.serverStreaming)
        return "ResponseStream<" + op.response + "> " + prefix + op.name + "(const " + op.request + " &request) const";
    if (op.clientStreaming)
        return "QCoro::Task<Response<" + op.response + ">> " + prefix + op.name + "(std::vector<" + op.request
            + "> requests) const";
    return "QCoro::Task<Response<" + op.response + ">> " + prefix + op.name + "(const " + op.request
        + " &request) const";
}

bool writeClient(const pb::ServiceDescriptor *service, const ServiceRow &row, pb::compiler::GeneratorContext *context,
    std::string *error)
{
    std::vector<Operation> ops;
    std::set<std::string> includes;
    std::set<std::string> seen;
    for (int i = 0; i < service->method_count(); ++i) {
        const pb::MethodDescriptor *method = service->method(i);
        Operation op;
        op.name = operationName(method->name());
        op.path = "/" + service->full_name() + "/" + method->name();
        op.request = cppTypeName(method->input_type());
        op.response = cppTypeName(method->output_type());
        op.clientStreaming = method->client_streaming();
        op.serverStreaming = method->server_streaming();
        if (op.clientStreaming && op.serverStreaming) {
            *error = op.path + ": calls streaming both ways have no client shape";
            return false;
        }
        if (reservedNames().count(op.name) || !seen.insert(op.name).second) {
            *error = op.path + ": the operation name " + op.name + " is reserved or taken";
            return false;
        }
        includes.insert(generatedHeader(method->input_type()->file()));
        includes.insert(generatedHeader(method->output_type()->file()));
        ops.push_back(op);
    }
    const std::string stem = snakeCase(row.clientClass);
    const std::string origin = "Generated by tools/client_generator from " + service->file()->name() + "; do not edit.";

    std::string h = "#pragma once\n\n// " + origin + "\n\n#include \"api/service_client.h\"\n\n";
    for (const auto &include : includes) {
        const bool system = include.rfind("google/", 0) == 0;
        h += "#include " + std::string(system ? "<" : "\"") + include + (system ? ">" : "\"") + "\n";
    }
    h += "\n#include <vector>\n\nnamespace api {\n\n";
    h += "// The client of " + service->full_name()
        + ": one operation per method, on the channel and call\n"
          "// options it was made with.\n";
    h += "class " + row.clientClass
        + " final : public ServiceClient {\npublic:\n    using ServiceClient::ServiceClient;\n";
    for (const auto &op : ops)
        h += "\n    // " + op.path + "\n    " + signature(op, "") + ";\n";
    h += "};\n\n} // namespace api\n";

    std::string cpp = "// " + origin + "\n\n#include \"api/" + stem + ".h\"\n\nnamespace api {\n";
    for (const auto &op : ops) {
        cpp += "\n" + signature(op, row.clientClass + "::") + "\n{\n";
        cpp += "    static const Method<" + op.request + ", " + op.response + "> method(\"" + op.path + "\", "
            + kindName(op) + ");\n";
        if (op.serverStreaming)
            cpp += "    return serverStreaming(method, request);\n";
        else if (op.clientStreaming)
            cpp += "    return clientStreaming(method, std::move(requests));\n";
        else
            cpp += "    return unary(method, request);\n";
        cpp += "}\n";
    }
    cpp += "\n} // namespace api\n";

    writeFile(context, "api/" + stem + ".h", h);
    writeFile(context, "api/" + stem + ".cpp", cpp);
    return true;
}

void writeFacade(const std::vector<ServiceRow> &rows, pb::compiler::GeneratorContext *context)
{
    const std::string origin
        = "Generated by tools/client_generator from tools/client_generator/services.tsv; do not edit.";
    std::string h
        = "#pragma once\n\n// " + origin + "\n\n#include \"api/channel.h\"\n\n#include <memory>\n\nnamespace api {\n\n";
    for (const auto &row : rows)
        h += "class " + row.clientClass + ";\n";
    h += "\n// The facade through which a call picks its service client. Every getter builds a new client\n"
         "// on the facade's channel and call options; nothing is cached. A getter's client class is\n"
         "// declared in its own header (api/asset_service_client.h for asset()).\n";
    h += "class Api {\npublic:\n    Api(std::shared_ptr<Channel> channel, CallOptions options);\n\n";
    h += "    const std::shared_ptr<Channel> &channel() const { return m_channel; }\n";
    h += "    const CallOptions &options() const { return m_options; }\n\n";
    for (const auto &row : rows)
        h += "    " + row.clientClass + " " + row.getter + "() const;\n";
    h += "\nprivate:\n    std::shared_ptr<Channel> m_channel;\n    CallOptions m_options;\n};\n\n} // namespace api\n";

    std::string cpp = "// " + origin + "\n\n#include \"api/api.h\"\n\n";
    std::set<std::string> headers;
    for (const auto &row : rows)
        headers.insert("api/" + snakeCase(row.clientClass) + ".h");
    for (const auto &header : headers)
        cpp += "#include \"" + header + "\"\n";
    cpp += "\n#include <utility>\n\nnamespace api {\n\n";
    cpp += "Api::Api(std::shared_ptr<Channel> channel, CallOptions options)\n"
           "    : m_channel(std::move(channel)), m_options(std::move(options))\n{\n}\n";
    for (const auto &row : rows)
        cpp += "\n" + row.clientClass + " Api::" + row.getter + "() const\n{\n    return " + row.clientClass
            + "(m_channel, m_options);\n}\n";
    cpp += "\n} // namespace api\n";

    writeFile(context, "api/api.h", h);
    writeFile(context, "api/api.cpp", cpp);
}

} // namespace

bool readServiceTable(const std::string &path, std::vector<ServiceRow> *rows, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the service table " + path;
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream parts(line);
        for (std::string cell; std::getline(parts, cell, '\t');)
            cells.push_back(trim(cell));
        if (cells.size() != 3 || cells[0].empty() || cells[1].empty() || cells[2].empty()) {
            *error = path + ":" + std::to_string(number) + ": expected service, client class and getter";
            return false;
        }
        rows->push_back({ cells[0], cells[1], cells[2] });
    }
    return true;
}

std::string snakeCase(const std::string &className)
{
    std::string out;
    for (std::size_t i = 0; i < className.size(); ++i) {
        const char c = className[i];
        if (std::isupper(static_cast<unsigned char>(c))) {
            const char before = i > 0 ? className[i - 1] : '\0';
            if (i > 0
                && (std::islower(static_cast<unsigned char>(before))
                    || std::isdigit(static_cast<unsigned char>(before))))
                out += '_';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

std::string operationName(const std::string &methodName)
{
    std::string name = methodName;
    if (!name.empty())
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

bool ClientGenerator::Generate(const pb::FileDescriptor *file, const std::string &parameter,
    pb::compiler::GeneratorContext *context, std::string *error) const
{
    return GenerateAll({ file }, parameter, context, error);
}

bool ClientGenerator::GenerateAll(const std::vector<const pb::FileDescriptor *> &files, const std::string &parameter,
    pb::compiler::GeneratorContext *context, std::string *error) const
{
    std::string table;
    std::vector<std::pair<std::string, std::string>> options;
    pb::compiler::ParseGeneratorParameter(parameter, &options);
    for (const auto &[key, value] : options) {
        if (key == "table")
            table = value;
        else {
            *error = "unknown parameter " + key;
            return false;
        }
    }
    if (table.empty()) {
        *error = "the parameter table=<path of the service table> is missing";
        return false;
    }
    std::vector<ServiceRow> rows;
    if (!readServiceTable(table, &rows, error))
        return false;

    std::map<std::string, const ServiceRow *> byService;
    std::set<std::string> getters;
    std::set<std::string> classes;
    for (const auto &row : rows) {
        if (!byService.emplace(row.service, &row).second || !getters.insert(row.getter).second
            || !classes.insert(row.clientClass).second || reservedNames().count(row.getter)) {
            *error = table + ": the row of " + row.service
                + " repeats a service, class or getter, or uses a reserved name";
            return false;
        }
    }
    std::set<std::string> found;
    for (const pb::FileDescriptor *file : files) {
        for (int i = 0; i < file->service_count(); ++i) {
            const pb::ServiceDescriptor *service = file->service(i);
            const auto row = byService.find(service->name());
            if (row == byService.end()) {
                *error = "the service " + service->full_name() + " has no row in " + table;
                return false;
            }
            if (!found.insert(service->name()).second) {
                *error = "the service " + service->full_name() + " is declared twice";
                return false;
            }
            if (!writeClient(service, *row->second, context, error))
                return false;
        }
    }
    for (const auto &row : rows) {
        if (!found.count(row.service)) {
            *error = table + " names the service " + row.service + ", which no .proto file declares";
            return false;
        }
    }
    writeFacade(rows, context);
    return true;
}

} // namespace client_generator
