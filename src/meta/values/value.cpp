/*
 * Keeps the process-wide coercion flag and the text and equality code common to the value kinds.
 */
#include "meta/values/value.h"

#include "meta/values/value_text.h"

namespace meta {

namespace {
bool coerceFailedFlag = false;
}

bool coerceFailed() { return coerceFailedFlag; }

void setCoerceFailed(bool failed) { coerceFailedFlag = failed; }

std::string Value::formattedValue() const
{
    // isUnset can be overridden, so both tests are needed: without hasValue, an absent payload
    // could show as "null".
    if (isUnset() || !hasValue())
        return {};
    return payloadText();
}

std::string Value::toString() const
{
    std::string text(className());
    text += "(";
    text += isUnset() ? std::string("null") : replaceLineBreaks(payloadText());
    text += ")";
    return text;
}

bool operator==(const Value &a, const Value &b) { return b.equalsValue(a.loosePayload()); }

} // namespace meta
