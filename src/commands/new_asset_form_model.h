#pragma once

// The presenter of the new-asset form (NewAssetForm, a screen of actions): the parent, the
// type and, for a valuation type, "Proposed" or "Existing"; the marks of what differs from the
// start, the save condition, the busy state of the command record (it follows the record
// store), and the save: online the command is sent and the new asset opened, offline a new,
// unsaved asset record is opened instead. The choices of parent and type are remembered for
// the session (meta::lastEnteredAssetID, lastEnteredAssetType).

#include "commands/record_command.h"

#include "miravolt_software/api_v4/asset.pb.h"
#include "miravolt_software/api_v4/asset_type.pb.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace commands {

// Whether two keys differ: without b, true unless a is absent too; two int ids: whether they
// differ; else two creation time stamps: whether they differ; in every other case true.
bool compareObjectKeys(const std::optional<miravolt_api::ObjectKey> &a, const std::optional<miravolt_api::ObjectKey> &b);

class NewAssetFormModel final : public QObject {
    Q_OBJECT

public:
    // The asset type of an id: offline from the offline copy, online AssetTypeService.GetAssetType;
    // none when it fails or finds nothing.
    using LoadAssetType = std::function<QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>>(std::int32_t id)>;
    static QCoro::Task<std::optional<miravolt_api::AssetTypeEntity>> loadAssetTypeEntity(std::int32_t id);

    static constexpr const char *proposed = "Proposed";
    static constexpr const char *existing = "Existing";

    // Over the command's form, the recording send and the context that ran the command.
    NewAssetFormModel(FormState form, SendFunction send, QObject *context, LoadAssetType load = loadAssetTypeEntity,
                      QObject *parent = nullptr);
    ~NewAssetFormModel() override;

    const FormState &form() const { return m_form; }
    const miravolt_api::CreateAssetCommand &command() const;
    const miravolt_api::ObjectKey &assetValue() const { return m_assetValue; }
    const miravolt_api::ObjectKey &assetTypeValue() const { return m_assetTypeValue; }
    const std::string &selectedAssetStatus() const { return m_status; }
    // The shown type is a valuation item: the status options show.
    bool valuationFlag() const { return m_valuation; }
    // An operation runs on the command record (its send): inputs read-only, save disabled.
    bool hasActiveJob() const { return m_activeJob; }
    bool parentMarked() const { return m_parentMarked; }
    bool typeMarked() const { return m_typeMarked; }
    bool statusMarked() const { return m_statusMarked; }
    static std::vector<std::string> statusOptions() { return {proposed, existing}; }
    // The roots of the two hierarchies: an asset key and an asset-type key without id.
    static miravolt_api::ObjectKey assetRoot();
    static miravolt_api::ObjectKey assetTypeRoot();
    // The save condition: a type is shown and, for a valuation type, a status is chosen.
    bool isCheckVisible() const;

    void pickParent(const miravolt_api::ObjectKey &key);
    QCoro::Task<void> pickType(miravolt_api::ObjectKey key);
    void pickStatus(const std::string &status);
    // The save control's first build: a remembered time stamp is dropped when the command's
    // parent key has an int id.
    void tickBuilt();
    // Saves (the form's save control); `context` is the form's, for closing it. Answers the
    // failure of an online send, which the form shows; null otherwise (also when nothing was
    // done for want of a type).
    QCoro::Task<meta::FailurePtr> save(QObject *context);
    // Stops following the record store (the form closed).
    void close();

Q_SIGNALS:
    void changed();

private:
    void followStore();
    void setCommand(miravolt_api::CreateAssetCommand command);
    QCoro::Task<void> createOffline(QObject *context);

    FormState m_form;
    SendFunction m_send;
    QPointer<QObject> m_context;
    LoadAssetType m_load;
    miravolt_api::ObjectKey m_assetValue;
    miravolt_api::ObjectKey m_assetTypeValue;
    std::string m_status;
    bool m_valuation = false;
    bool m_activeJob = false;
    bool m_parentMarked = false;
    bool m_typeMarked = false;
    bool m_statusMarked = false;
    miravolt_api::ObjectKey m_startParent;
    miravolt_api::ObjectKey m_startType;
    std::string m_startStatus;
    QMetaObject::Connection m_storeConnection;
};

} // namespace commands
