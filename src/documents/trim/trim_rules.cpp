/*
 * Holds the TRIM connection and search logic without widgets: server calls behind replaceable
 * functions, the texts and sorting of returned documents, and the link handed back for a
 * selection. The coroutines of both state objects follow one pattern: set a busy flag, emit
 * changed(), await a call of TrimService, check that the object still exists, then store the
 * outcome and emit changed() again. A search fills the result list, selecting a row copies a
 * document out of it, and selection() turns that copy into a link. Failed searches and failed
 * credentials go to postError, while a failed status check becomes the status text.
 */
#include "documents/trim/trim_rules.h"

#include "api/api.h"
#include "api/client/miravolt_api_client.h"
#include "api/session/version_gates.h"
#include "api/trim_service_client.h"

#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace documents::trim {
namespace {

using miravolt_api::TrimDocument;

// Keeps just the message of the failure and gives it the invalid_argument status. A null failure,
// a missing message and an empty message all end in the fallback text.
meta::FailurePtr invalidArgument(const meta::FailurePtr &failure, const char *fallback)
{
    std::string message = failure ? failure->message().value_or(std::string()) : std::string();
    if (message.empty())
        message = fallback;
    return std::make_shared<meta::Err>(meta::ErrStatusCode::invalid_argument, message);
}

std::optional<QDateTime> createdUtc(const TrimDocument &document)
{
    if (!document.has_datecreated() || !document.datecreated().has_value())
        return std::nullopt;
    const auto &value = document.datecreated().value();
    // Cuts the nanoseconds down to whole milliseconds: 5 seconds and 123456789 nanos become 5123
    // ms. trimCreatedText() reads the lost microseconds from the message again.
    return QDateTime::fromMSecsSinceEpoch(value.seconds() * 1000 + value.nanos() / 1000000, QTimeZone::utc());
}

std::int64_t createdSeconds(const TrimDocument &document)
{
    // A document without a date counts as 0, the start of 1970, so it sorts before later dates
    // when the smallest comes first and after them when the largest does.
    if (!document.has_datecreated() || !document.datecreated().has_value())
        return 0;
    return document.datecreated().value().seconds();
}

google::protobuf::Timestamp timestampOf(const QDate &date)
{
    google::protobuf::Timestamp stamp;
    // Takes midnight in UTC, so the local time zone cannot move the date to a neighbouring day:
    // 2024-03-05 gives 1709596800 on any machine.
    stamp.set_seconds(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
    return stamp;
}

} // namespace

TrimService TrimService::live()
{
    TrimService service;
    service.checkTrimStatus = []() -> QCoro::Task<meta::Result<miravolt_api::TrimStatusResponse>> {
        const auto call = [](const api::Api &api) { return api.trimDocuments().checkTrimStatus(google::protobuf::Empty()); };
        co_return co_await api::currentApiClient().call(call);
    };
    // Takes the query by value, so it is kept in the coroutine's frame while the call is awaited;
    // a reference could dangle once the caller has gone on.
    service.sendTrimCredentials = [](miravolt_api::SendTrimCredentialsQuery query) -> QCoro::Task<meta::Result<>> {
        const auto call = [query](const api::Api &api) { return api.trimDocuments().sendTrimCredentials(query); };
        const meta::Result<google::protobuf::Empty> sent = co_await api::currentApiClient().call(call);
        // The reply carries no data, so the result is reduced to success or the original error.
        if (sent.isFailure())
            co_return meta::Result<>(sent.error());
        co_return meta::Result<>::success({});
    };
    service.getRecordTypes = []() -> QCoro::Task<meta::Result<miravolt_api::RecordTypesResponse>> {
        const auto call = [](const api::Api &api) { return api.trimDocuments().getRecordTypes(google::protobuf::Empty()); };
        co_return co_await api::currentApiClient().call(call);
    };
    service.searchTrimDocuments = [](miravolt_api::SearchTrimDocumentsQuery query)
        -> QCoro::Task<meta::Result<miravolt_api::TrimDocumentsResponse>> {
        const auto call = [query](const api::Api &api) { return api.trimDocuments().searchTrimDocuments(query); };
        co_return co_await api::currentApiClient().call(call);
    };
    // Compares the version at the time of the call and not when the service is built, so one
    // service object can give a different answer later.
    service.offersRecordTypes = [] { return !api::olderThanApiVersion("4.2.9"); };
    service.postError = [](meta::FailurePtr error) {
        meta::sendNotification(meta::UnknownErrorNotification::of(std::move(error)));
    };
    return service;
}

QString trimStatusText(const miravolt_api::TrimStatusResponse &status)
{
    return QStringLiteral("User: ") + QString::fromStdString(status.currentuser()) + QStringLiteral(", Database: ") +
           QString::fromStdString(status.databasename()) + QStringLiteral("(") +
           QString::fromStdString(status.databaseid()) + QStringLiteral(")");
}

TrimConnectionState::TrimConnectionState(TrimService service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
}

QCoro::Task<void> TrimConnectionState::checkTrimStatus()
{
    // The page can be closed while the call is pending and take this object with it. The guard is
    // tested after the await, before any member is touched.
    QPointer<TrimConnectionState> self(this);
    // The previous text is left in place while checking; statusMuted() greys it through the
    // loading flag, and the old failure flag is cleared for the new attempt.
    m_statusLoading = true;
    m_statusFailed = false;
    Q_EMIT changed();
    const meta::Result<miravolt_api::TrimStatusResponse> status = co_await m_service.checkTrimStatus();
    if (!self)
        co_return;
    m_statusLoading = false;
    if (status.isFailure()) {
        m_statusText = QString::fromStdString(status.error()->message().value_or(std::string()));
        m_statusFailed = true;
    } else {
        m_statusText = trimStatusText(*status.value());
    }
    Q_EMIT changed();
}

QCoro::Task<void> TrimConnectionState::connectWith(QString userName, QString password)
{
    QPointer<TrimConnectionState> self(this);
    miravolt_api::SendTrimCredentialsQuery query;
    query.set_username(userName.toStdString());
    query.set_password(password.toStdString());
    password.fill(QChar(0));
    m_submitting = true;
    Q_EMIT changed();
    const meta::Result<> sent = co_await m_service.sendTrimCredentials(std::move(query));
    if (!self)
        co_return;
    // The submitting flag ends with the credentials call, before its outcome is looked at, so the
    // status check that follows shows as loading and not as submitting.
    m_submitting = false;
    Q_EMIT changed();
    if (sent.isFailure()) {
        m_service.postError(invalidArgument(sent.error(), "Failed to set credentials"));
        co_return;
    }
    // No member is used after this await, so the guard needs no second test here;
    // checkTrimStatus() has its own.
    co_await checkTrimStatus();
}

void TrimConnectionState::toggleGroup()
{
    m_groupCollapsed = !m_groupCollapsed;
    Q_EMIT changed();
}

QString trimTypeText(const TrimDocument &document)
{
    const QString recordType = QString::fromStdString(document.recordtype());
    const QString docType = QString::fromStdString(document.doctype());
    // "File" and "PDF" give "File - PDF". With one of them empty the plain joining below returns
    // the other alone, and with both empty an empty text.
    if (!recordType.isEmpty() && !docType.isEmpty())
        return recordType + QStringLiteral(" - ") + docType;
    return recordType + docType;
}

QString trimDateCreatedCell(const TrimDocument &document)
{
    const std::optional<QDateTime> created = createdUtc(document);
    return created ? created->toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString trimCreatedText(const TrimDocument &document)
{
    const std::optional<QDateTime> created = createdUtc(document);
    if (!created)
        return QString();
    // The three digits after the milliseconds: 123456789 nanos give 123456 microseconds and,
    // modulo 1000, 456, so the text ends in ".123456Z". Padding to three digits matters for small
    // values: 123004000 nanos must add "004", not "4".
    const int micros = (document.datecreated().value().nanos() / 1000) % 1000;
    QString text = created->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text + QStringLiteral("Z");
}

SelectedFile trimSelection(const TrimDocument &document)
{
    FileMetadata metadata;
    metadata[QString::fromLatin1(kDocumentDescriptionKey)] = QString::fromStdString(document.title());
    // The entry is set even for a document without a date; its value is then an empty text.
    metadata[QStringLiteral("Created")] = trimCreatedText(document);
    return SelectedFile::ofLink(QStringLiteral("trim://trim/") + QString::fromStdString(document.recordnumber()),
                                std::move(metadata));
}

const QStringList &trimColumnCaptions()
{
    // The positions here are the column numbers that trimCell() and sortTrimDocuments() switch on,
    // so a moved or added caption needs the same change in both.
    static const QStringList captions = {QStringLiteral("Type"), QStringLiteral("Uri"), QStringLiteral("Record Number"),
                                         QStringLiteral("Title"), QStringLiteral("Date Created")};
    return captions;
}

QString trimCell(const TrimDocument &document, int column)
{
    switch (column) {
    case 0: return trimTypeText(document);
    case 1: return QString::number(document.uri());
    case 2: return QString::fromStdString(document.recordnumber());
    case 3: return QString::fromStdString(document.title());
    case 4: return trimDateCreatedCell(document);
    default: return QString();
    }
}

void sortTrimDocuments(std::vector<TrimDocument> &documents, int column, bool largestFirst)
{
    // Negative, zero or positive as a orders before, with or after b, smallest first.
    const auto compare = [column](const TrimDocument &a, const TrimDocument &b) -> int {
        switch (column) {
        case 0: return trimTypeText(a).compare(trimTypeText(b));
        case 1: return a.uri() < b.uri() ? -1 : (a.uri() > b.uri() ? 1 : 0);
        // Record numbers compare as text, character by character, so "10" comes before "9".
        case 2: return a.recordnumber().compare(b.recordnumber()) < 0 ? -1 : (a.recordnumber() == b.recordnumber() ? 0 : 1);
        case 3: return QString::fromStdString(a.title()).compare(QString::fromStdString(b.title()));
        case 4: {
            // Compares whole seconds, so two documents created within the same second count as
            // equal.
            const std::int64_t x = createdSeconds(a), y = createdSeconds(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        default: return 0;
        }
    };
    // The stable sort leaves equal documents in the order they had. For the largest first the
    // arguments are swapped, not the result negated, because a negated "less" would be true for
    // equal items and break the ordering the sort requires.
    std::stable_sort(documents.begin(), documents.end(), [&](const TrimDocument &a, const TrimDocument &b) {
        return largestFirst ? compare(b, a) < 0 : compare(a, b) < 0;
    });
}

TrimSearchState::TrimSearchState(TrimService service, QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
}

QCoro::Task<void> TrimSearchState::loadRecordTypes()
{
    // Returns before any flag or signal, so on an older server the record type stays a text input.
    if (!m_service.offersRecordTypes())
        co_return;
    QPointer<TrimSearchState> self(this);
    m_loadingRecordTypes = true;
    Q_EMIT changed();
    const meta::Result<miravolt_api::RecordTypesResponse> loaded = co_await m_service.getRecordTypes();
    if (!self)
        co_return;
    // On failure the list is left as it was; while it is empty, recordTypeIsDropDown() stays false
    // and the typed record type is used.
    if (!loaded.isFailure())
        for (const std::string &type : loaded.value()->recordtypes())
            m_recordTypes.push_back(QString::fromStdString(type));
    m_loadingRecordTypes = false;
    Q_EMIT changed();
}

void TrimSearchState::setDateFrom(std::optional<QDate> date)
{
    m_dateFrom = date;
    Q_EMIT changed();
}

void TrimSearchState::setDateTo(std::optional<QDate> date)
{
    m_dateTo = date;
    Q_EMIT changed();
}

miravolt_api::SearchTrimDocumentsQuery TrimSearchState::query() const
{
    miravolt_api::SearchTrimDocumentsQuery query;
    query.set_recordnumber(recordNumber.toStdString());
    query.set_titleword(titleWord.toStdString());
    query.set_recordtype(recordType.toStdString());
    // A date that was not chosen leaves its field unset in the message, whereas the three texts
    // are set even when empty.
    if (m_dateFrom)
        *query.mutable_dateregisteredfrom() = timestampOf(*m_dateFrom);
    if (m_dateTo)
        *query.mutable_dateregisteredto() = timestampOf(*m_dateTo);
    return query;
}

QCoro::Task<void> TrimSearchState::search()
{
    QPointer<TrimSearchState> self(this);
    m_searching = true;
    Q_EMIT changed();
    // The query is built at this moment, so edits made to the fields while the search runs do not
    // affect it.
    const meta::Result<miravolt_api::TrimDocumentsResponse> found = co_await m_service.searchTrimDocuments(query());
    if (!self)
        co_return;
    m_searching = false;
    // A failed search keeps the earlier results, selection and folding. The busy flag is already
    // down and announced when the error is posted.
    if (found.isFailure()) {
        Q_EMIT changed();
        m_service.postError(invalidArgument(found.error(), "Search failed"));
        co_return;
    }
    m_results = std::vector<TrimDocument>(found.value()->trimdocuments().begin(), found.value()->trimdocuments().end());
    // A selection the new results do not hold would hand back a record no longer shown.
    if (m_selected && std::none_of(m_results->begin(), m_results->end(), [this](const TrimDocument &d) {
            return d.recordnumber() == m_selected->recordnumber();
        }))
        m_selected.reset();
    m_searchFieldsCollapsed = true;
    m_documentsCollapsed = false;
    Q_EMIT changed();
}

void TrimSearchState::toggleSearchFieldsGroup()
{
    m_searchFieldsCollapsed = !m_searchFieldsCollapsed;
    Q_EMIT changed();
}

void TrimSearchState::toggleTrimDocsGroup()
{
    m_documentsCollapsed = !m_documentsCollapsed;
    Q_EMIT changed();
}

void TrimSearchState::collapseGroups()
{
    // Folds both groups unless both are folded already: with one open and one folded, both end up
    // folded, and the next call opens both.
    const bool fold = !(m_searchFieldsCollapsed && m_documentsCollapsed);
    m_searchFieldsCollapsed = m_documentsCollapsed = fold;
    Q_EMIT changed();
}

void TrimSearchState::selectRow(int row)
{
    if (row < 0) {
        m_selected.reset();
    } else if (m_results && row < int(m_results->size())) {
        // A row past the end, or any row of zero or more before the first search, falls through to
        // the last branch and changes nothing, without a signal.
        const TrimDocument &document = (*m_results)[std::size_t(row)];
        // Compares the whole serialized documents, so tapping the selected row again emits no
        // signal.
        if (m_selected && m_selected->SerializeAsString() == document.SerializeAsString())
            return;
        // Stores a copy and not the row number, so the selection survives a sort that moves the
        // document to another row.
        m_selected = document;
    } else {
        return;
    }
    Q_EMIT changed();
}

bool TrimSearchState::isRowSelected(int row) const
{
    if (!m_results || !m_selected || row < 0 || row >= int(m_results->size()))
        return false;
    // Matching by record number lets the highlight follow the document after sorting; rows that
    // share a record number are all shown as selected.
    return (*m_results)[std::size_t(row)].recordnumber() == m_selected->recordnumber();
}

std::optional<SelectedFile> TrimSearchState::selection() const
{
    if (!m_selected)
        return std::nullopt;
    return trimSelection(*m_selected);
}

void TrimSearchState::sortBy(int column)
{
    // The state starts on column 0 with the flag true, so a first tap on "Type" sorts smallest
    // first. A tap on column 3 then gives largest first, and a second tap there smallest first.
    sort(column, column == m_sortColumn ? !m_sortFlag : true);
}

void TrimSearchState::sort(int column, bool largestFirst)
{
    m_sortFlag = largestFirst;
    m_sortColumn = column;
    // Before the first search there is nothing to sort, but the column and flag are still stored
    // and announced.
    if (m_results)
        sortTrimDocuments(*m_results, m_sortColumn, m_sortFlag);
    Q_EMIT changed();
}

} // namespace documents::trim

#include "moc_trim_rules.cpp"
