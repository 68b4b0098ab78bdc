#pragma once

// The first state, or one state change, of three dialogs of the asset and cyclic-action
// workflows: the unit description of the split asset view, the date picked in the transaction
// date dialog, and the inputs the cyclic action details dialog opens with. Widget-free: the
// dialogs show what these hold and follow their signals.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/value.pb.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace google::protobuf {
class Int32Value;
}

namespace miravolt_api {
class AssetTypeEntity;
class GetCodeListsQuery;
class GetCodeListsResult;
class GetCyclicActionDetailsResponse;
}

namespace commands {

// The split asset view's state: the unit of measurement of the asset type, by description.
class SplitAssetViewState final : public QObject {
    Q_OBJECT

public:
    // The two server calls; the defaults are AssetTypeService/GetAssetType and
    // KnowledgeBaseService/GetCodeLists through the API client.
    struct Calls {
        std::function<QCoro::Task<meta::Result<miravolt_api::AssetTypeEntity>>(google::protobuf::Int32Value id)> getAssetType;
        std::function<QCoro::Task<meta::Result<miravolt_api::GetCodeListsResult>>(miravolt_api::GetCodeListsQuery query)>
            getCodeLists;
    };

    explicit SplitAssetViewState(miravolt_api::ObjectKey assetType, Calls calls = {}, QObject *parent = nullptr);
    ~SplitAssetViewState() override;

    // None until loaded.
    const std::optional<QString> &unitDescription() const { return m_unitDescription; }

    // Loads the asset type's unit and then its description from the code lists: the first
    // list's first item of the unit's code. A failed code-list call or no such item keeps the
    // description; a failed asset type call keeps it too and is printed.
    QCoro::Task<void> loadAssetTypeData();

Q_SIGNALS:
    void unitDescriptionChanged();

private:
    miravolt_api::ObjectKey m_assetType;
    Calls m_calls;
    std::optional<QString> m_unitDescription;
};

// The transaction date dialog's state: the date the user picked, none until then.
class TransactionDateDialogState final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QDateTime> &pickedDate() const { return m_picked; }
    // The date input's change: the pick replaces the earlier one.
    void onChanged(const QDateTime &date);

Q_SIGNALS:
    void pickedDateChanged();

private:
    std::optional<QDateTime> m_picked;
};

// What the cyclic action details dialog ("Cyclic Action Details") opens with.
struct CyclicActionDetailsStart {
    // NextDue's seconds as a UTC instant, in local time, "yyyy-MM-dd" (the epoch without one).
    QString date;
    QString modifyDuration;
    // "Yes" or "No".
    QString cycleStopped;
};

CyclicActionDetailsStart cyclicActionDetailsStart(const miravolt_api::GetCyclicActionDetailsResponse &response);

} // namespace commands
