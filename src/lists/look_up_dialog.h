#pragma once

// The dialog through which a server extension's look-up hook offers values for a form field:
// it posts the user, the record's id and its current and stored values to the hook and shows
// the answer's rows, one selectable table per group, with the combined choice and "Ok".

#include "lists/datatable/table_columns.h"
#include "lists/look_up_rules.h"

#include "meta/records/record.h"
#include "miravolt_software/api_v4/extension.pb.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QLineEdit;

namespace meta {
class FieldState;
}

namespace widgets {
class TextButton;
}

namespace lists {

namespace datatable {
class CustomDataTable;
class SFDataGridTable;
} // namespace datatable

// The chosen value of every group, shared by the group tables.
class LookUpChoices final : public QObject {
    Q_OBJECT
public:
    const std::map<int, QString> &values() const { return m_values; }
    void set(int group, QString value);
    void remove(int group);
    void clear();
Q_SIGNALS:
    void changed();

private:
    std::map<int, QString> m_values;
};

// The table of one group with its filter box.
class BuildSingleTable final : public QWidget {
    Q_OBJECT

public:
    BuildSingleTable(std::vector<LookUpRow> rows, std::vector<LookUpColumn> columns, bool singleGroup, int groupNumber,
                     LookUpChoices *choices, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // Clears the group's choice and shows the rows matching `text` (all for an empty text).
    void performSearch(const QString &text);
    // The chosen row among the group's rows.
    std::optional<int> chosenRow() const { return m_chosen; }
    const std::vector<int> &shownRows() const { return m_shown; }
    datatable::SFDataGridTable *grid() const { return m_grid; }
    datatable::CustomDataTable *customTable() const { return m_custom; }
    // The user chose the shown row at `position`.
    void changeSelectedRow(int position);

private:
    std::vector<datatable::TableColumnBuilder> buildColumns();
    void rebuildTable();

    std::vector<LookUpRow> m_rows;
    std::vector<LookUpColumn> m_columns;
    bool m_singleGroup;
    int m_group;
    QPointer<LookUpChoices> m_choices;
    std::optional<int> m_chosen;
    std::optional<int> m_defaultColumn;
    int m_identityColumn;
    std::vector<int> m_shown;
    bool m_useResizableTable;
    bool m_refreshPending = false;
    QLineEdit *m_search;
    datatable::SFDataGridTable *m_grid = nullptr;
    datatable::CustomDataTable *m_custom = nullptr;
};

// The answer's tables side by side, the combined choice (two groups or more) and "Ok" /
// "Cancel". Both close the dialog it stands in (`done`); "Ok" first hands on the combined text.
class LookUpDialogDataTable final : public QWidget {
    Q_OBJECT

public:
    LookUpDialogDataTable(LookUpTable table, std::function<void(QString)> onSelected, QWidget *parent = nullptr);

    LookUpChoices *choices() const { return m_choices; }
    const std::vector<BuildSingleTable *> &tables() const { return m_tables; }
    QWidget *combinedBox() const { return m_combined; }
    QLabel *combinedText() const { return m_combinedText; }
    QWidget *combinedCheck() const { return m_check; }
    widgets::TextButton *okButton() const { return m_ok; }
    widgets::TextButton *cancelButton() const { return m_cancel; }
    bool allChosen() const;

private:
    void rebuildChoices();
    void close(bool ok);

    std::function<void(QString)> m_onSelected;
    std::map<int, std::vector<LookUpRow>> m_groups;
    LookUpChoices *m_choices;
    std::vector<BuildSingleTable *> m_tables;
    QWidget *m_combined = nullptr;
    QLabel *m_combinedText = nullptr;
    QWidget *m_check = nullptr;
    QWidget *m_buttons;
    widgets::TextButton *m_ok = nullptr;
    widgets::TextButton *m_cancel = nullptr;
};

struct LookUpDialogOptions {
    miravolt_api::ExtensionConfiguration extensionConfiguration;
    std::function<void(QString)> onSelected;
    // The record of the field being looked up, read at every request.
    std::function<meta::Record()> record;
    // A hook that never answers gives up after this long.
    std::chrono::milliseconds timeout{60000};
};

// The request: "Invalid session or record data!" without a services profile or for a record
// whose key has no id above 0 (nothing is sent); else the hook's answer body ("" when the
// call failed, which the hook helper has reported).
QCoro::Task<QString> getHookURLResponse(miravolt_api::ExtensionConfiguration configuration,
                                        meta::Record record, std::chrono::milliseconds timeout);

class LookUpDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr double widthShare = 0.7;
    static constexpr double heightShare = 0.8;

    LookUpDialog(LookUpDialogOptions options, QWidget *parent = nullptr);
    // For the field of a record form: the record of `fieldState`, which must outlive the dialog.
    static LookUpDialogOptions optionsFor(const meta::FieldState &fieldState,
                                          miravolt_api::ExtensionConfiguration configuration,
                                          std::function<void(QString)> onSelected);

    // Sends the request again (the pull-down refresh, F5) and shows the new answer.
    void refresh();
    QWidget *titleBar() const { return m_titleBar; }
    QLabel *title() const { return m_title; }
    // The answer view: the loading message, the tables or a text.
    QWidget *answerView() const { return m_answer; }
    LookUpDialogDataTable *tables() const;
    // The text shown in place of the tables, or "".
    QString answerText() const;
    int requestsSent() const { return m_requests; }
    // The dialog's size for a screen of `available` size.
    static QSize sizeFor(const QSize &available);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> request();
    void showAnswer(QWidget *view);

    LookUpDialogOptions m_options;
    QWidget *m_titleBar;
    QLabel *m_title;
    QWidget *m_body;
    QWidget *m_answer = nullptr;
    int m_requests = 0;
    int m_generation = 0;
    std::optional<QPoint> m_pullStart;
};

} // namespace lists
