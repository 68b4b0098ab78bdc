// protoc-gen-miravolt_clients: the protoc plugin that writes the service clients and the
// api::Api facade of the api library.
#include "client_generator.h"

#include <google/protobuf/compiler/plugin.h>

int main(int argc, char *argv[])
{
    client_generator::ClientGenerator generator;
    return google::protobuf::compiler::PluginMain(argc, argv, &generator);
}
