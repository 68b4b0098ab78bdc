#pragma once

// The dialogs of an asset's lifecycle: "Split Asset" (SplitAssetView), "Replace Asset"
// (ReplaceAssetView with its two ObjectHeaderListView drop-downs) and "Retire Asset"
// (RetireAssetDialog). Each shows a presenter of commands/asset_lifecycle_dialogs.h and passes
// the user's edits on; the installer puts them behind the CommandDependencies members.

#include "commands/asset_lifecycle_dialogs.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QVBoxLayout;

namespace commands {
class SplitAssetViewState;
}

namespace actions {

// The body of "Split Asset": the current measurement, the two new measurements kept in balance,
// the transaction date and the notes.
class SplitAssetView final : public QWidget {
    Q_OBJECT

public:
    explicit SplitAssetView(commands::SplitAssetDialogRequest request, QWidget *parent = nullptr);
    ~SplitAssetView() override;

    commands::SplitAssetBalance &balance() const { return *m_balance; }
    QLineEdit *currentMeasurement() const { return m_current; }
    QLineEdit *currentAssetField() const { return m_currentAsset; }
    QLineEdit *newAssetField() const { return m_newAsset; }
    QPlainTextEdit *notes() const { return m_notes; }
    // The unit caption shown after each measurement; empty without one.
    QString unitCaption() const;
    void pickTransactionDate(const google::protobuf::Timestamp &date);

    // "Split": the pending balance first, then the confirm callback with the command.
    void split();

private:
    void showTexts();
    void showUnit();
    void buildDate();

    commands::SplitAssetDialogRequest m_request;
    commands::SplitAssetBalance *m_balance;
    commands::SplitAssetViewState *m_unit = nullptr;
    QLineEdit *m_current = nullptr;
    QLineEdit *m_currentAsset = nullptr;
    QLineEdit *m_newAsset = nullptr;
    std::vector<QLabel *> m_units;
    QWidget *m_datePlace = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};

// One candidate list of a replacement: nothing while loading or after a failed load, a disabled
// drop-down with "No data available" for an empty list, else the drop-down of the headers.
class ObjectHeaderListView final : public QWidget {
    Q_OBJECT

public:
    ObjectHeaderListView(const miravolt_api::ObjectKey &asset, bool assets, bool readOnly,
                         commands::ObjectHeaderListState::OnSelected onSelected, QWidget *parent = nullptr);
    ~ObjectHeaderListView() override;

    commands::ObjectHeaderListState &state() const { return *m_state; }
    // The drop-down shown; null while there is none.
    QWidget *comboBox() const { return m_box; }

private:
    void rebuild();

    commands::ObjectHeaderListState *m_state;
    QWidget *m_box = nullptr;
};

// The body of "Replace Asset".
class ReplaceAssetView final : public QWidget {
    Q_OBJECT

public:
    explicit ReplaceAssetView(commands::ReplaceAssetDialogRequest request, QWidget *parent = nullptr);
    ~ReplaceAssetView() override;

    commands::ReplaceAssetState &state() const { return *m_state; }
    QRadioButton *reuseChoice() const { return m_reuse; }
    QRadioButton *newAssetChoice() const { return m_newAsset; }
    ObjectHeaderListView *typesList() const { return m_types; }
    ObjectHeaderListView *assetsList() const { return m_assets; }
    QLineEdit *proceeds() const { return m_proceeds; }
    QLineEdit *cost() const { return m_cost; }
    void pickDate(const google::protobuf::Timestamp &date);

    // "Replace": the confirm callback with the command.
    void replace();

private:
    void buildLists();
    void buildDate();
    void showMarks();

    commands::ReplaceAssetDialogRequest m_request;
    commands::ReplaceAssetState *m_state;
    QRadioButton *m_reuse = nullptr;
    QRadioButton *m_newAsset = nullptr;
    QVBoxLayout *m_typesPlace = nullptr;
    QVBoxLayout *m_assetsPlace = nullptr;
    ObjectHeaderListView *m_types = nullptr;
    ObjectHeaderListView *m_assets = nullptr;
    QLineEdit *m_proceeds = nullptr;
    QLineEdit *m_cost = nullptr;
    QWidget *m_datePlace = nullptr;
};

// The body of "Retire Asset": the date, the reason and who retired it.
class RetireAssetDialog final : public QWidget {
    Q_OBJECT

public:
    explicit RetireAssetDialog(commands::RetireAssetDialogRequest request, QWidget *parent = nullptr);
    ~RetireAssetDialog() override;

    commands::RetireAssetState &state() const { return *m_state; }
    QLineEdit *reason() const { return m_reason; }
    QLineEdit *retiredBy() const { return m_retiredBy; }
    void pickDate(const google::protobuf::Timestamp &date);

    // "Retire": the three fields written and the command sent, without waiting.
    void retire();

private:
    void buildDate();
    void showMarks();

    commands::RetireAssetDialogRequest m_request;
    commands::RetireAssetState *m_state;
    QWidget *m_datePlace = nullptr;
    QLineEdit *m_reason = nullptr;
    QLineEdit *m_retiredBy = nullptr;
};

// The dialogs' titles and sizes as the layout asks: the retire box is 36 % of the window wide.
inline constexpr double retireDialogWidthFraction = 0.36;

// Installs the three dialogs behind CommandDependencies::splitAssetDialog, replaceAssetDialog
// and retireAssetDialog.
void installAssetLifecycleDialogs();

} // namespace actions
