/*
 * Small conversions without state of their own that turn a word, a long text, a file path or the
 * current time into the form a page needs.
 */
#include "api/helpers/page_text.h"

#include "meta/runtime/clock.h"

#include <QFileInfo>

namespace api {

std::optional<QString> singularize(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || !text->endsWith(QLatin1Char('s')))
        return text;
    return text->left(text->size() - 1);
}

QString truncateWithEllipsisBasedOnPlatform(const QString &text)
{
    if (text.size() > 40)
        return text.left(40) + QStringLiteral("...");
    return text + QStringLiteral(" ...");
}

QString ensureExcelExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    QString stem = path;
    // "report.csv" becomes "report.xlsx", but ".profile" becomes ".profile.xlsx". The suffix comes
    // without its dot, hence the extra 1.
    if (!suffix.isEmpty() && !info.fileName().startsWith(QLatin1Char('.')))
        stem.chop(suffix.size() + 1);
    return stem + QStringLiteral(".xlsx");
}

QDateTime todayOnly()
{
    const QDateTime now = meta::clock().now().toLocalTime();
    return QDateTime(now.date(), QTime(0, 0));
}

} // namespace api
