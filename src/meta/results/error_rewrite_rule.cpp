/*
 * Applies one regular-expression rule to a failure's message. rewrite() first tests for a match,
 * and only then does asString() match again and fill the numbered placeholders from the captured
 * groups. Both read the message through matchedMessage(), so they see the same text.
 */
#include "meta/results/error_rewrite_rule.h"

namespace meta {

QString matchedMessage(const Failure &failure)
{
    // An absent message becomes empty text, which lets the registry's "^$" rule apply to it.
    return QString::fromStdString(failure.message().value_or(""));
}

RegExpErrorRewriteRule::RegExpErrorRewriteRule(std::string errorCode, QRegularExpression pattern,
                                               std::string replacement)
    : m_errorCode(std::move(errorCode)), m_pattern(std::move(pattern)), m_replacement(std::move(replacement))
{
}

bool RegExpErrorRewriteRule::matches(const Failure &failure) const
{
    return m_pattern.match(matchedMessage(failure)).hasMatch();
}

std::string RegExpErrorRewriteRule::asString(const Failure &failure) const
{
    // Without a match, captured() gives empty text and the placeholders are blanked, so rewrite()
    // checks matches() first.
    const QRegularExpressionMatch match = m_pattern.match(matchedMessage(failure));
    QString text = QString::fromStdString(m_replacement);
    // Highest group numbers first, so that "$1" never eats the start of "$10".
    for (int i = m_pattern.captureCount(); i >= 1; --i)
        text.replace(QStringLiteral("$") + QString::number(i), match.captured(i));
    return text.toStdString();
}

std::optional<std::string> RegExpErrorRewriteRule::rewrite(const Failure &failure) const
{
    if (!matches(failure))
        return std::nullopt;
    return asString(failure);
}

std::string RegExpErrorRewriteRule::toString() const
{
    std::string indented = "  ";
    // Indents every line of the replacement, not just the first: "a\nb" becomes "  a\n  b".
    for (char c : m_replacement) {
        indented += c;
        if (c == '\n')
            indented += "  ";
    }
    return "RegExpErrorRewriteRule(\n" + indented + "\n)";
}

} // namespace meta
