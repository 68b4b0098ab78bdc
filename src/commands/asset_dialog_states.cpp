/*
 * Fills in what three asset dialogs show. For the split view it makes two server calls in a row,
 * the asset type for its unit code and then the code lists for that code's description, and
 * signals when the text is known. The transaction date state just keeps the last pick, and the
 * cyclic action start is computed from a server response without any state.
 */
#include "commands/asset_dialog_states.h"

#include "api/asset_type_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "meta/log/console.h"

#include "miravolt_software/api_v4/actions.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <google/protobuf/wrappers.pb.h>

#include <QPointer>

namespace commands {

namespace {

// Fills only the calls that are empty, so a caller may replace one and leave the other to the API
// client.
SplitAssetViewState::Calls splitViewCalls(SplitAssetViewState::Calls calls)
{
    if (!calls.getAssetType)
        calls.getAssetType = [](google::protobuf::Int32Value id) {
            return api::currentApiClient().call([id](const api::Api &api) { return api.assetType().getAssetType(id); });
        };
    if (!calls.getCodeLists)
        calls.getCodeLists = [](miravolt_api::GetCodeListsQuery query) {
            return api::currentApiClient().call(
                [query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
        };
    return calls;
}

} // namespace

SplitAssetViewState::SplitAssetViewState(miravolt_api::ObjectKey assetType, Calls calls, QObject *parent)
    : QObject(parent), m_assetType(std::move(assetType)), m_calls(splitViewCalls(std::move(calls)))
{
}

SplitAssetViewState::~SplitAssetViewState() = default;

QCoro::Task<void> SplitAssetViewState::loadAssetTypeData()
{
    // The object may be destroyed while a call is pending. This pointer then turns null, and it
    // has to be tested after each wait before any member is touched.
    const QPointer<SplitAssetViewState> self(this);
    google::protobuf::Int32Value id;
    id.set_value(m_assetType.int32value());
    QCoro::Task<meta::Result<miravolt_api::AssetTypeEntity>> loading = m_calls.getAssetType(id);
    const meta::Result<miravolt_api::AssetTypeEntity> type = co_await std::move(loading);
    if (!self)
        co_return;
    if (type.isFailure() || !type.value()) {
        meta::consolePrint("The asset type " + std::to_string(id.value()) + " could not be loaded: " +
                           (type.error() && type.error()->message() ? *type.error()->message() : "no answer"));
        co_return;
    }
    // The unit is a numeric code; its readable text needs the second call.
    const std::int32_t unit = type.value()->record().unit().value();
    miravolt_api::GetCodeListsQuery query;
    query.add_codeid(unit);
    QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>> finding = m_calls.getCodeLists(std::move(query));
    const meta::Result<miravolt_api::GetCodeListsResult> lists = co_await std::move(finding);
    if (!self || lists.isFailure() || !lists.value() || lists.value()->lists_size() == 0)
        co_return;
    // Only the first list is searched. For unit 12 and items with codes 11 and 12, the second
    // item's description is taken.
    for (const miravolt_api::CodeListItem &item : lists.value()->lists(0).items())
        if (item.codeid() == unit) {
            m_unitDescription = QString::fromStdString(item.description());
            Q_EMIT unitDescriptionChanged();
            co_return;
        }
}

void TransactionDateDialogState::onChanged(const QDateTime &date)
{
    // Stored before the signal, so a slot that reads the date sees the new one. Picking the same
    // date again signals again.
    m_picked = date;
    Q_EMIT pickedDateChanged();
}

CyclicActionDetailsStart cyclicActionDetailsStart(const miravolt_api::GetCyclicActionDetailsResponse &response)
{
    const miravolt_api::CyclicActionDetails &details = response.details();
    // The change to local time can move the day: an instant at midnight UTC shows as the day
    // before in a zone west of UTC.
    const QDateTime due = QDateTime::fromSecsSinceEpoch(details.nextdue().seconds(), Qt::UTC).toLocalTime();
    return {.date = due.isValid() ? due.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
            .modifyDuration = QString(),
            .cycleStopped = details.cyclestopped() ? QStringLiteral("Yes") : QStringLiteral("No")};
}

} // namespace commands

#include "moc_asset_dialog_states.cpp"
