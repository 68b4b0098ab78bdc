#pragma once

// Services that results use and that other subsystems provide: the numbered JSON text of a
// wire message, and whether the network status counts a host as connected.

#include <functional>
#include <string>

namespace google::protobuf {
class Message;
}

namespace meta {

using MessageJsonWriter = std::function<std::string(const google::protobuf::Message &)>;
using HostConnectedTest = std::function<bool(const std::string &host)>;

// Installs the writer of a wire message's JSON text (keyed by field numbers) and returns the
// previous one. Without a writer, a message value is written as null.
MessageJsonWriter setMessageJsonWriter(MessageJsonWriter writer);
const MessageJsonWriter &messageJsonWriter();

// Installs the test and returns the previous one. Without a test every host counts as
// connected.
HostConnectedTest setHostConnectedTest(HostConnectedTest test);
bool hostConnected(const std::string &host);

} // namespace meta
