/*
 * Turns an HTML or plain text body, a subject and a recipient into a mailto link and hands it to
 * the system's mail program. An HTML body first has its block tags rewritten as line breaks and
 * bullets, then its remaining tags removed and its character references decoded, and last its
 * blank lines and trailing blanks tidied. Both ways of opening the mail program end in one launch
 * step, which posts a notification when the link cannot be opened. The recipient check stands
 * apart: nothing here calls it before building a link.
 */
#include "api/helpers/email_helpers.h"

#include "api/helpers/info_notification.h"

#include "platform/url_launcher.h"

#include <QRegularExpression>

namespace api {

namespace {

QRegularExpression caseless(const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

struct Rewrite {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<Rewrite> &rewrites()
{
    // Each pattern wants a blank or ">" right after the tag name, so the one for "<p>" leaves
    // "<pre>" alone. These rewrites must run before bodyText, which strips whatever tags are left.
    static const std::vector<Rewrite> table{
        {caseless("<h[1-6](\\s[^>]*)?>"), "\n"},
        {caseless("</h[1-6]>"), "\n"},
        {caseless("<p(\\s[^>]*)?>"), ""},
        {caseless("</p>"), "\n"},
        {caseless("<div(\\s[^>]*)?>"), ""},
        {caseless("</div>"), "\n"},
        {caseless("<(blockquote|pre)(\\s[^>]*)?>"), "\n"},
        {caseless("</(blockquote|pre)>"), "\n"},
        {caseless("<(ul|ol)(\\s[^>]*)?>"), "\n"},
        {caseless("</(ul|ol)>"), ""},
        {caseless("<li(\\s[^>]*)?>"), QStringLiteral("\n\u2022 ")},
        {caseless("</li>"), ""},
        {caseless("<br\\s*/?>"), "\n"},
        {caseless("<img\\s[^>]*/?>"), ""},
    };
    return table;
}

// The text content of an HTML document's body: the head, scripts and styles dropped, every
// tag removed, character references decoded.
QString bodyText(QString html)
{
    // The back-reference pairs each opening tag with its own closing tag, and the lazy match stops
    // at the first one, so text between two script blocks survives.
    static const QRegularExpression head = caseless("<(head|script|style)(\\s[^>]*)?>.*?</\\1\\s*>");
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QRegularExpression headAll(head.pattern(), head.patternOptions() | QRegularExpression::DotMatchesEverythingOption);
    html.remove(comment);
    html.remove(headAll);
    // Tags go before references are decoded; the other way round, "&lt;b&gt;" would become "<b>"
    // and be removed as a tag.
    html.remove(tag);

    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    static const std::map<QString, QString> named{{"amp", "&"},   {"lt", "<"},       {"gt", ">"},
                                                  {"quot", "\""}, {"apos", "'"},     {"nbsp", QStringLiteral("\u00a0")},
                                                  {"bull", QStringLiteral("\u2022")}, {"copy", QStringLiteral("\u00a9")},
                                                  {"ndash", QStringLiteral("\u2013")}, {"mdash", QStringLiteral("\u2014")},
                                                  {"hellip", QStringLiteral("\u2026")}};
    QString out;
    qsizetype last = 0;
    auto it = reference.globalMatch(html);
    // One pass over the text, so decoded output is not decoded again: "&amp;lt;" gives "&lt;", not
    // "<".
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        // Starts as the reference itself, so an unknown name or a number out of range stays in the
        // text as written.
        QString decoded = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // "#x41" is read as hexadecimal 41 and "#65" as decimal 65; both give "A". A number
            // too large for uint clears ok.
            const uint cp = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'))
                                ? name.mid(2).toUInt(&ok, 16)
                                : name.mid(1).toUInt(&ok, 10);
            if (ok && cp > 0 && cp <= 0x10FFFF) {
                const char32_t c = cp;
                decoded = QString::fromUcs4(&c, 1);
            }
        } else if (auto n = named.find(name.toLower()); n != named.end()) {
            decoded = n->second;
        }
        out += decoded;
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

} // namespace

QString parseHtmlString(const QString &html)
{
    QString text = html;
    for (const Rewrite &r : rewrites())
        text.replace(r.pattern, r.replacement);
    text = bodyText(text);
    // Must come before the bullet replacement, which looks for two breaks:
    // "<p>A</p><ul><li>B</li></ul>" yields three breaks before the bullet, cut to two here and to
    // one below.
    static const QRegularExpression breaks(QStringLiteral("\n{3,}"));
    text.replace(breaks, QStringLiteral("\n\n"));
    // A list follows its paragraph on the next line, without an empty line between them.
    text.replace(QStringLiteral("\n\n\u2022 "), QStringLiteral("\n\u2022 "));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype end = line.size();
        // isSpace also covers the no-break space that "&nbsp;" decodes to. Blanks at the start of
        // inner lines are kept.
        while (end > 0 && line[end - 1].isSpace())
            --end;
        line.truncate(end);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

bool validateEmail(const QString &recipients)
{
    static const QRegularExpression address(QStringLiteral("^[\\w-]+(\\.[\\w-]+)*@([\\w-]+\\.)+[a-zA-Z]{2,7}$"));
    for (const QString &part : recipients.split(QLatin1Char(';')))
        if (address.match(part.trimmed()).hasMatch())
            return true;
    return false;
}

QString mailtoLink(const QString &htmlBody, const QString &subject, const QString &recipient)
{
    // Encoding keeps a "&" or "?" in the text from being read as part of the link: "A & B" becomes
    // "A%20%26%20B".
    auto encode = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    return QStringLiteral("mailto:") + encode(recipient) + QStringLiteral("?subject=") + encode(subject) +
           QStringLiteral("&body=") + encode(parseHtmlString(htmlBody));
}

QCoro::Task<void> openDefaultEmailApp(QString htmlBody, QString subject, QString recipient)
{
    co_await openDefaultEmailApp(platform::urlLauncher(), std::move(htmlBody), std::move(subject), std::move(recipient));
}

namespace {

QCoro::Task<void> launchMailLink(platform::UrlLauncher &launcher, QUrl link)
{
    // launch is not tried when canLaunch answers false; a false from either leads to the
    // notification. The launcher is held by reference and must outlive the task.
    if (co_await launcher.canLaunch(link) && co_await launcher.launch(link))
        co_return;
    sendInfoNotification({QStringLiteral("Could not launch URL"), true});
}

} // namespace

QCoro::Task<void> openDefaultEmailApp(platform::UrlLauncher &launcher, QString htmlBody, QString subject,
                                      QString recipient)
{
    co_await launchMailLink(launcher, QUrl(mailtoLink(htmlBody, subject, recipient), QUrl::TolerantMode));
}

// Skips parseHtmlString, which would drop "<y>" from a plain "x <y> z" as if it were a tag.
QCoro::Task<void> openDefaultEmailAppWithText(QString textBody, QString subject, QString recipient)
{
    auto encode = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    const QString link = QStringLiteral("mailto:") + encode(recipient) + QStringLiteral("?subject=") + encode(subject)
                         + QStringLiteral("&body=") + encode(textBody);
    co_await launchMailLink(platform::urlLauncher(), QUrl(link, QUrl::TolerantMode));
}

} // namespace api
