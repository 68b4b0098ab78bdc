#pragma once

// The dialogs of an asset's lifecycle commands (Split, Replace, Retire) as the commands hand
// them to the screens, and the widget-free presenters the screens show: the balance of a
// split's two new measurements, the change marks of a replacement and of a retirement, and
// the candidate lists of a replacement. The dialogs only show what these hold and pass the
// user's edits on.

#include "meta/results/result.h"

#include <google/protobuf/timestamp.pb.h>

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace miravolt_api {
class ObjectHeader;
class ObjectKey;
class ReplaceAssetCommand;
class RetireAssetCommand;
class SplitAssetCommand;
}

namespace commands {

// "Split Asset": the command the dialog edits in place, the key of the asset's type (none
// without a header of the asset), the measurement the asset has now, and what "Split" calls
// with the edited command after the dialog has closed.
struct SplitAssetDialogRequest {
    std::shared_ptr<miravolt_api::SplitAssetCommand> command;
    std::shared_ptr<const miravolt_api::ObjectKey> assetType;
    double currentMeasurement = 0;
    std::function<void(const miravolt_api::SplitAssetCommand &command)> confirm;
};

// "Replace Asset": the command edited in place, the replaced asset's name, and what "Replace"
// calls after the dialog has closed.
struct ReplaceAssetDialogRequest {
    std::shared_ptr<miravolt_api::ReplaceAssetCommand> command;
    QString existingAssetName;
    std::function<void(const miravolt_api::ReplaceAssetCommand &command)> confirm;
};

// "Retire Asset": the command as built, and what "Retire" calls with the edited command (it
// sends without waiting).
struct RetireAssetDialogRequest {
    std::shared_ptr<const miravolt_api::RetireAssetCommand> command;
    // The asset's key, for the title's name.
    std::shared_ptr<const miravolt_api::ObjectKey> asset;
    std::function<void(const miravolt_api::RetireAssetCommand &command)> retire;
};

// `value` with exactly two decimals.
QString twoDecimals(double value);

// The two new measurements of a split, kept adding up to the current measurement: an edit of
// either field recalculates the other a second later on meta::clock(). There is one pending
// recalculation for both fields; an edit replaces it, and an emptied field starts none.
class SplitAssetBalance final : public QObject {
    Q_OBJECT

public:
    static constexpr int delayMs = 1000;

    SplitAssetBalance(std::shared_ptr<miravolt_api::SplitAssetCommand> command, double currentMeasurement,
                      QObject *parent = nullptr);
    ~SplitAssetBalance() override;

    double currentMeasurement() const { return m_current; }
    const QString &currentAssetText() const { return m_currentAssetText; }
    const QString &newAssetText() const { return m_newAssetText; }
    bool recalculationPending() const { return m_pendingFromNew.has_value(); }

    // The user's edits of "New Measurement for current Asset" and "New Measurement for new Asset".
    void editCurrentAsset(const QString &text);
    void editNewAsset(const QString &text);
    // Runs the pending recalculation now (before the command goes out).
    void settle();

    // "Transaction Date": the command's LastTranDate, else the moment the dialog opened.
    const google::protobuf::Timestamp &transactionDate() const { return m_date; }
    void pickTransactionDate(const google::protobuf::Timestamp &date);
    // "Notes": every change is the command's Comments.
    void setNotes(const QString &text);

    const miravolt_api::SplitAssetCommand &command() const { return *m_command; }

Q_SIGNALS:
    // A field's text was set by the balance (not by the user).
    void textsChanged();

private:
    void edit(bool fromNew, const QString &text);
    void recalculate(bool fromNew);

    std::shared_ptr<miravolt_api::SplitAssetCommand> m_command;
    double m_current;
    QString m_currentAssetText;
    QString m_newAssetText;
    google::protobuf::Timestamp m_date;
    std::optional<bool> m_pendingFromNew;
    // The context of the pending step: replacing it drops that step.
    std::unique_ptr<QObject> m_pending;
};

// The replace dialog's state: the mode, the texts of the two amounts, the replacement date and
// the five change marks; every edit is written into the command at once.
class ReplaceAssetState final : public QObject {
    Q_OBJECT

public:
    static inline const QString proceedsStart = QStringLiteral("0.00");
    static inline const QString costStart = QStringLiteral("0");

    // Sets ReplacementDate to the clock's present moment.
    explicit ReplaceAssetState(std::shared_ptr<miravolt_api::ReplaceAssetCommand> command, QObject *parent = nullptr);
    ~ReplaceAssetState() override;

    bool reuse() const { return m_reuse; }
    // "Reuse Existing Asset" (true) or "New Asset" (false).
    void setReuseAsset(bool reuse);

    void setProceedsText(const QString &text);
    void setCostText(const QString &text);
    const QString &proceedsText() const { return m_proceeds; }
    const QString &costText() const { return m_cost; }

    // A list's choice; taken only from the list usable in the present mode.
    void takeType(const std::optional<miravolt_api::ObjectHeader> &header);
    void takeAsset(const std::optional<miravolt_api::ObjectHeader> &header);

    const google::protobuf::Timestamp &replacementDate() const { return m_date; }
    void pickDate(const google::protobuf::Timestamp &date);

    struct Marks {
        bool proceeds = false;
        bool cost = false;
        bool type = false;
        bool asset = false;
        bool date = false;
    };
    const Marks &marks() const { return m_marks; }
    const miravolt_api::ReplaceAssetCommand &command() const { return *m_command; }

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<miravolt_api::ReplaceAssetCommand> m_command;
    bool m_reuse = true;
    QString m_proceeds = proceedsStart;
    QString m_cost = costStart;
    google::protobuf::Timestamp m_date;
    Marks m_marks;
    std::int32_t m_startTypeId = 0;
    std::shared_ptr<const miravolt_api::ObjectKey> m_startAsset;
};

// One candidate list of a replacement: the replacement assets (`assets`) or types of the
// replaced asset, loaded afresh for each list (a future value whose key holds the time of the
// load, never shared). Its first entry becomes the choice once loaded.
class ObjectHeaderListState final : public QObject {
    Q_OBJECT

public:
    using Load = std::function<QCoro::Task<meta::Result<std::vector<miravolt_api::ObjectHeader>>>(
        std::int32_t assetId, bool assets)>;
    using OnSelected = std::function<void(const std::optional<miravolt_api::ObjectHeader> &header)>;

    // `load` defaults to AssetService/GetAssetsForReplacement or GetTypesForReplacement.
    ObjectHeaderListState(const miravolt_api::ObjectKey &asset, bool assets, bool readOnly, OnSelected onSelected,
                          Load load = {}, QObject *parent = nullptr);
    ~ObjectHeaderListState() override;

    enum class Status { Loading, Failed, Loaded };
    Status status() const { return m_status; }
    bool readOnly() const { return m_readOnly; }
    bool assets() const { return m_assets; }
    const std::vector<miravolt_api::ObjectHeader> &headers() const;
    const miravolt_api::ObjectHeader *selected() const;
    // The future value's key of this list's load.
    const std::string &loadKey() const { return m_key; }

    // Picks entry `index`; ignored while read-only.
    void pick(std::size_t index);

    // "No data available" for an empty list, else "Tap to select".
    QString hint() const;
    // The entry's tooltip: its name, ": " and its id.
    static QString tooltipOf(const miravolt_api::ObjectHeader &header);
    // The closed box: a blank and the chosen entry's name.
    QString closedText() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> start();

    struct Data;
    std::unique_ptr<Data> m_d;
    bool m_assets;
    bool m_readOnly;
    Status m_status = Status::Loading;
    std::string m_key;
};

// The retire dialog's state: the reason, who retired and the date, each marked once it differs
// from where it started (the date's mark stays once set).
class RetireAssetState final : public QObject {
    Q_OBJECT

public:
    // "Retired By" starts with `sessionUserName`, or the command's RetiredBy without one.
    RetireAssetState(const miravolt_api::RetireAssetCommand &command, const QString &sessionUserName,
                     QObject *parent = nullptr);
    ~RetireAssetState() override;

    const QString &reason() const { return m_reason; }
    const QString &retiredBy() const { return m_retiredBy; }
    const google::protobuf::Timestamp &date() const { return m_date; }
    void setReason(const QString &text);
    void setRetiredBy(const QString &text);
    void pickDate(const google::protobuf::Timestamp &date);

    bool reasonMarked() const { return m_reasonMark; }
    bool retiredByMarked() const { return m_retiredByMark; }
    bool dateMarked() const { return m_dateMark; }

    // The command with the three fields written (the reason and who as present texts).
    miravolt_api::RetireAssetCommand written() const;

    // The title of the dialog box: "Retire " and the name of the header held in memory.
    static QString boxTitle(const std::optional<miravolt_api::ObjectHeader> &header);
    static inline const QString pageTitle = QStringLiteral("Retire Asset");

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<miravolt_api::RetireAssetCommand> m_command;
    QString m_reason;
    QString m_retiredBy;
    QString m_startReason;
    QString m_startRetiredBy;
    google::protobuf::Timestamp m_date;
    google::protobuf::Timestamp m_startDate;
    bool m_reasonMark = false;
    bool m_retiredByMark = false;
    bool m_dateMark = false;
};

} // namespace commands
