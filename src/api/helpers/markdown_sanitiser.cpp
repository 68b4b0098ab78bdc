/*
 * Rewrites a text in fixed steps so that it can be shown as Markdown. Line ends and reference
 * definitions are handled first, then mentions become links, and last the bare addresses do. The
 * address pass must leave alone the links that the mention pass has just made, which it does by
 * skipping an address that directly follows "(" or "[".
 */
#include "api/helpers/markdown_sanitiser.h"

#include "api/session/deployment_configuration.h"

#include "meta/keys/deep_link.h"
#include "meta/keys/object_key.h"

#include <QRegularExpression>

#include <limits>

namespace api {

namespace {

const QRegularExpression &deepLinkTextPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(Action|Asset|Defect|Request) ([0-9]+)"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression &nonMarkdownHyperlinkPattern()
{
    // Without the multiline option, ^ matches only at the very start of the text; an address on a
    // later line is found through the newline in group 1.
    static const QRegularExpression pattern(
        QStringLiteral("([\\n ]+|[^(\\[] *)(https://[^ )\\]\\n]+)|^(https://[^ \\n]+)"));
    return pattern;
}

// Every match replaced by what `replace` gives; the text between matches kept.
template <typename Replace>
QString replaceMatches(const QString &text, const QRegularExpression &pattern, Replace replace)
{
    QString out;
    // The end of the previous match; without a match the whole text is appended unchanged after
    // the loop.
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

QString mentionToLink(const QRegularExpressionMatch &m, const std::string &host)
{
    bool ok = false;
    // "Asset 3000000000" is above 2147483647 and stays plain text, as does a number too long for
    // 64 bits.
    const qlonglong id = m.captured(2).toLongLong(&ok);
    // An id beyond 32 bits names no object: the mention stays as written.
    if (!ok || id > std::numeric_limits<std::int32_t>::max())
        return m.captured(0);
    const miravolt_api::ObjectType type = meta::objectTypeFromName(m.captured(1).toStdString());
    if (type == miravolt_api::ObjectType_None)
        return m.captured(0);
    miravolt_api::ObjectKey key;
    key.set_objecttype(type);
    key.set_int32value(std::int32_t(id));
    // The label is the mention as typed, so its spelling and case survive.
    return QStringLiteral("[") + m.captured(0) + QStringLiteral("](") +
           QString::fromStdString(meta::encodeDeepLinkForObjectKey(key, host)) + QStringLiteral(")");
}

QString addressToLink(const QString &address, const std::string &host)
{
    if (const auto key = meta::tryParseDeepLinkForObject(address.toStdString(), host))
        return QStringLiteral("[#") + QString::fromStdString(meta::objectKeyString(*key)) + QStringLiteral("](") + address +
               QStringLiteral(")");
    return QStringLiteral("[") + address + QStringLiteral("](") + address + QStringLiteral(")");
}

} // namespace

QString sanitiseMarkdownContent(const QString &text)
{
    return sanitiseMarkdownContent(text, DeploymentConfiguration::current().deepLinkHost().value_or(QString()));
}

QString sanitiseMarkdownContent(const QString &input, const QString &deepLinkHost)
{
    const std::string host = deepLinkHost.toStdString();
    QString text = input;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // "[id]: target" becomes "[id\]: target", where the bracket no longer closes the label.
    text.replace(QStringLiteral("]:"), QStringLiteral("\\]:"));
    text = replaceMatches(text, deepLinkTextPattern(), [&](const QRegularExpressionMatch &m) { return mentionToLink(m, host); });
    return replaceMatches(text, nonMarkdownHyperlinkPattern(), [&](const QRegularExpressionMatch &m) {
        // Group 1 holds what stood before the address and must be written back: in "see " followed
        // by an address it is "e ". Group 2 is unset only for an address that opens the text.
        if (m.capturedStart(2) >= 0)
            return m.captured(1) + addressToLink(m.captured(2), host);
        return addressToLink(m.captured(0), host);
    });
}

} // namespace api
