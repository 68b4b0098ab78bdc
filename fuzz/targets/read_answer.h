#pragma once

// Calls one reader of an answer that reports a body it cannot use by throwing a standard
// exception (the endpoint client turns it into a failure); anything else it throws escapes.

#include <exception>

namespace fuzzing {

template <typename Read>
void readAnswer(Read reader)
{
    try {
        reader();
    } catch (const std::exception &) {
        // the reader's clear error
    }
}

} // namespace fuzzing
