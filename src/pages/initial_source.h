#pragma once

// The source a new object's page starts from: the working copy the record store still holds,
// read back from its raw source, else the source the opener gave.

#include "meta/keys/record_key.h"
#include "meta/records/record_state.h"

namespace pages {

// Nothing for a saved item (its source is fetched). For a new item whose active copy is an
// object state keeping a raw source: the type's empty entity filled from that text (types
// without an empty entity skip this step, and so does a text that does not read, logging
// "Restoring new item <key>, err: <error>"). Otherwise `initialSource`.
meta::MessagePtr initialSourceFor(const meta::RecordKey &key, const meta::RecordStatePtr &activeCopy,
                                  meta::MessagePtr initialSource);

} // namespace pages
