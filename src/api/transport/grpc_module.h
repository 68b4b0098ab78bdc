#pragma once

// The interface of the HTTP/2 module (miravolt_grpc.so, target api_grpc): the grpc++ side of
// the HTTP/2 channel, loaded with QLibrary when the first HTTP/2 channel is made, so that
// grpc++ and its libraries are not loaded at every start. Only std and Qt Core types cross it;
// api::GrpcChannel and api::GrpcCallStream adapt it to the API tier's channel. Objects made on
// one side are destroyed through their virtual destructors; the module is never unloaded.

#include <QByteArray>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace api::grpc_module {

// Metadata name and value pairs, in order.
using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// What happens to one call, told on grpc++'s own threads.
class CallEvents {
public:
    virtual ~CallEvents() = default;
    // The response headers: once, before the first message and before the end.
    virtual void headers(Entries headers) = 0;
    // One response message. No further one is read until Call::read() asks for it.
    virtual void message(QByteArray message) = 0;
    // A request written with Call::write() has been taken (false: the call takes no more).
    virtual void written(bool ok) = 0;
    // The end of the call: its status code and text, and the trailers. `state` holds the
    // call's grpc++ state, possibly the last reference to its channel: it must be released on
    // the caller's thread, never in this callback, whose thread the channel would tear down.
    virtual void done(int code, std::string message, Entries trailers, std::shared_ptr<void> state) = 0;
};

// A running call, used from the thread that started it.
class Call {
public:
    virtual ~Call() = default;
    // Asks for the next response message; nothing while a read is outstanding, once the
    // responses have ended or once the call is abandoned.
    virtual void read() = 0;
    // Cancels the call unless grpc++ has finished it; it ends with status 1.
    virtual void cancel() = 0;
    // No one reads the call any more: it is let go, and grpc++ finishes it on its own.
    virtual void abandon() = 0;
    // A fed call's next request, once the previous one has been told written; nothing after
    // writesDone().
    virtual void write(QByteArray request) = 0;
    // Ends a fed call's request side.
    virtual void writesDone() = 0;
};

// What a call sends: the method's path, the encoded requests (the request side then ends; a
// fed call's requests come through Call::write instead), the request metadata and the deadline.
struct CallSetup {
    QByteArray path;
    std::vector<QByteArray> requests;
    bool fed = false;
    Entries metadata;
    std::optional<std::chrono::system_clock::time_point> deadline;
};

class Channel {
public:
    virtual ~Channel() = default;
    // Starts a call that tells `events` what happens to it.
    virtual std::unique_ptr<Call> start(CallSetup call, std::shared_ptr<CallEvents> events) = 0;
};

// The channel to make: "host:port" (an IPv6 host in brackets), plain text or TLS, trusting
// exactly `pemRoots` when given, else the platform's roots.
struct ChannelSetup {
    std::string target;
    bool secure = true;
    std::optional<std::string> pemRoots;
};

// The module's one entry point: a new channel, owned by the caller.
using OpenChannel = Channel *(*)(const ChannelSetup &setup);
inline constexpr char openChannelSymbol[] = "miravoltOpenGrpcChannel";

} // namespace api::grpc_module
