/*
 * Keeps one table from a registration number to a field state's address and its callback. The
 * number that add answers is what remove takes, while clear and the look-up go through the table
 * by address.
 */
#include "commands/field_state_insert_extension.h"

#include <map>
#include <utility>

namespace commands {

namespace {

struct Registration {
    // Only the address is compared, so a registration does not keep the state alive; remove it
    // before the state goes, or a later state at that address would match.
    const meta::FieldState *state;
    FieldStateInsertExtension::Callback callback;
};

std::map<int, Registration> &registrations()
{
    static std::map<int, Registration> all;
    return all;
}

} // namespace

int FieldStateInsertExtension::add(const meta::FieldState &state, Callback callback)
{
    // Numbers rise from 1 and are not reused, so the map's key order is the order of registration.
    static int next = 1;
    registrations().emplace(next, Registration { &state, std::move(callback) });
    return next++;
}

void FieldStateInsertExtension::remove(int registration)
{
    registrations().erase(registration);
}

void FieldStateInsertExtension::clear(const meta::FieldState &state)
{
    std::erase_if(registrations(), [&state](const auto &entry) { return entry.second.state == &state; });
}

std::vector<FieldStateInsertExtension::Callback> FieldStateInsertExtension::insertFieldCallbacks(
    const meta::FieldState &state)
{
    // The callbacks are copied out, so one that adds or removes a registration does not disturb
    // the caller's loop.
    std::vector<Callback> callbacks;
    for (const auto &[id, registration] : registrations())
        if (registration.state == &state)
            callbacks.push_back(registration.callback);
    return callbacks;
}

} // namespace commands
