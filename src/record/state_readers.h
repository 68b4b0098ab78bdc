#pragma once

namespace record {

// Hands the record store the readers of the two kinds of stored state.
void installRecordStateReaders();

} // namespace record
