/*
 * Keeps two process-wide hooks in function-local statics, so each exists by its first use, even
 * during static initialisation. The setters take no lock: install hooks before other threads use
 * them.
 */
#include "meta/results/result_hooks.h"

namespace meta {

namespace {

MessageJsonWriter &writer()
{
    static MessageJsonWriter w;
    return w;
}

HostConnectedTest &connectedTest()
{
    static HostConnectedTest t;
    return t;
}

} // namespace

MessageJsonWriter setMessageJsonWriter(MessageJsonWriter next)
{
    // A moved-from std::function has an unspecified state, so the new value must be assigned
    // straight afterwards.
    MessageJsonWriter previous = std::move(writer());
    writer() = std::move(next);
    return previous;
}

const MessageJsonWriter &messageJsonWriter()
{
    return writer();
}

HostConnectedTest setHostConnectedTest(HostConnectedTest next)
{
    HostConnectedTest previous = std::move(connectedTest());
    connectedTest() = std::move(next);
    return previous;
}

bool hostConnected(const std::string &host)
{
    // The emptiness check comes first because calling an empty std::function throws.
    return !connectedTest() || connectedTest()(host);
}

} // namespace meta
