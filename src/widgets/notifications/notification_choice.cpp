/*
 * Selects from a feed the notifications a scope presents, split into errors and informations. The
 * candidates depend on whether the scope has a record; each scope function then filters them by
 * kind, may add more from the feed without duplicates, and sorts the result. nextNotification
 * draws on both lists. Nothing here changes the feed.
 */
#include "widgets/notifications/notification_choice.h"

#include <QString>

#include <algorithm>

namespace widgets {

namespace {

bool isInformation(const meta::OpNotification &n)
{
    return std::holds_alternative<meta::InfoNotification>(n);
}

void oldestFirst(std::vector<meta::OpNotificationPtr> &list)
{
    // Entries of which neither is earlier keep the order they were gathered in, so the candidates
    // stay ahead of those added afterwards.
    std::stable_sort(list.begin(), list.end(),
                     [](const meta::OpNotificationPtr &a, const meta::OpNotificationPtr &b) { return meta::earlier(*a, *b); });
}

std::vector<meta::OpNotificationPtr> candidates(const NotificationFeed &feed, const NotificationScopeFilter &filter)
{
    if (filter.recordKey)
        return feed.byRecord(filter.recordKey->objectKey());
    return feed.unknown();
}

} // namespace

std::vector<meta::OpNotificationPtr> scopeErrors(const NotificationFeed &feed, const NotificationScopeFilter &filter)
{
    std::vector<meta::OpNotificationPtr> out;
    for (const meta::OpNotificationPtr &n : candidates(feed, filter))
        if (!isInformation(*n))
            out.push_back(n);
    // Scans the whole store for record errors and leaves out those already taken. With a record
    // key set, showRecordErrors has no effect.
    if (!filter.recordKey && filter.showRecordErrors) {
        for (const meta::OpNotificationPtr &n : feed.notifications())
            if (std::holds_alternative<meta::RecordErrorNotification>(*n) &&
                std::find(out.begin(), out.end(), n) == out.end())
                out.push_back(n);
    }
    oldestFirst(out);
    return out;
}

std::vector<meta::OpNotificationPtr> scopeInformations(const NotificationFeed &feed, const NotificationScopeFilter &filter)
{
    std::vector<meta::OpNotificationPtr> out;
    for (const meta::OpNotificationPtr &n : candidates(feed, filter))
        if (isInformation(*n))
            out.push_back(n);
    // A scope bound to a record also tells the informations about no record: the record's page
    // may be the only scope on screen.
    if (filter.recordKey)
        for (const meta::OpNotificationPtr &n : feed.unknown())
            if (isInformation(*n) && std::find(out.begin(), out.end(), n) == out.end())
                out.push_back(n);
    oldestFirst(out);
    return out;
}

meta::OpNotificationPtr nextNotification(const NotificationFeed &feed, const NotificationScopeFilter &filter,
                                         const std::vector<meta::OpNotificationPtr> &skip)
{
    // The lists arrive sorted, so the first entry not in skip is the oldest pending one; null
    // means that none is left.
    const auto pending = [&](const std::vector<meta::OpNotificationPtr> &list) -> meta::OpNotificationPtr {
        for (const meta::OpNotificationPtr &n : list)
            if (std::find(skip.begin(), skip.end(), n) == skip.end())
                return n;
        return nullptr;
    };
    // Kind comes before age: a new error precedes an information an hour old. Informations are
    // gathered only when no error is pending.
    if (meta::OpNotificationPtr error = pending(scopeErrors(feed, filter)))
        return error;
    return pending(scopeInformations(feed, filter));
}

QString jobErrorsFileName(std::int64_t milliseconds, const std::string &jobId)
{
    QString safe;
    // Drops path separators, dots, spaces and accented letters: "job/12 a.b" becomes "job12ab".
    // Different ids can therefore give the same text, and an id with no such character leaves that
    // part of the name empty.
    for (const QChar c : QString::fromStdString(jobId))
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-')
            safe += c;
    return QStringLiteral("Logbook_Action-%1-%2.errors.csv").arg(milliseconds).arg(safe);
}

} // namespace widgets
