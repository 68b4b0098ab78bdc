#pragma once

#include "meta/results/failure.h"

#include <QRegularExpression>

#include <optional>
#include <string>

namespace meta {

// A rule that turns a technical failure message into a display text.
class ErrorRewriteRule {
public:
    virtual ~ErrorRewriteRule() = default;

    // The short status name the rule is bound to, such as "unavailable".
    virtual const std::string &errorCode() const = 0;
    // The display text for the failure, or absent when the rule does not apply to it.
    virtual std::optional<std::string> rewrite(const Failure &failure) const = 0;
    virtual std::string toString() const = 0;
};

// A rule matching the failure's message with a regular expression. The replacement may
// name the pattern's groups as "$1", "$2" ...
class RegExpErrorRewriteRule final : public ErrorRewriteRule {
public:
    RegExpErrorRewriteRule(std::string errorCode, QRegularExpression pattern, std::string replacement);

    const std::string &errorCode() const override { return m_errorCode; }
    const QRegularExpression &pattern() const { return m_pattern; }
    const std::string &replacement() const { return m_replacement; }

    bool matches(const Failure &failure) const;
    // The replacement filled in from the first match in the failure's message.
    std::string asString(const Failure &failure) const;

    std::optional<std::string> rewrite(const Failure &failure) const override;
    std::string toString() const override;

private:
    std::string m_errorCode;
    QRegularExpression m_pattern;
    std::string m_replacement;
};

// The text a failure's message is matched with: its message, for an HTTP error without one
// its raw body, else the empty text.
QString matchedMessage(const Failure &failure);

} // namespace meta
