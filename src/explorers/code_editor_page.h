#pragma once

// The "Code Editor" page's widgets: `CodeListPicker` (the left pane: the kind selector, the
// lists of the kind, "Add Code List" and "Refresh"), `CodeEditorPage` (the details pane: app
// bar with the save control, "Loading ..." or the body, the recalculation strip) and
// `CodeEditorBody` (the caption, the table of codes and the `MoveUpDownPanel`). Their rules are
// in code_editor_rules.h and code_editor_state.h.

#include "explorers/code_editor_rules.h"

#include "widgets/navigation/end_drawer_host.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedLayout;
class QToolButton;

namespace lists::datatable {
class CustomDataTable;
struct TableColumnBuilder;
}
namespace widgets {
class MoveUpDownPanel;
}
namespace record {
class RecordController;
class UiContext;
}

namespace explorers {

class CodeEditorState;
class ObjectListEditorViewProvider;

// The strip "Re-Calculating Condition..." laid over the editor; the job pages install it.
// Until then there is no strip.
using ConditionRecalculationStripFactory = std::function<QWidget *(QWidget *parent)>;
ConditionRecalculationStripFactory setConditionRecalculationStrip(ConditionRecalculationStripFactory factory);

// The confirmation of a code's deletion: the kind's text, one option, "Cancel" and "Ok".
class CodeDeletionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CodeDeletionDialog(miravolt_api::CodeListType type, QWidget *parent = nullptr);
    ConfirmationChoice choice() const { return m_choice; }
    QRadioButton *option() const { return m_option; }

private:
    ConfirmationChoice m_choice = ConfirmationChoice::notSelected;
    QRadioButton *m_option;
};

class CodeEditorBody final : public QWidget {
    Q_OBJECT
public:
    CodeEditorBody(CodeEditorState *state, QWidget *parent = nullptr);

    QLineEdit *caption() const { return m_caption; }
    lists::datatable::CustomDataTable *table() const;
    widgets::MoveUpDownPanel *movePanel() const { return m_panel; }
    // Asks as the delete button does; the answer decides.
    void askToDelete(int row);

Q_SIGNALS:
    // A deletion dialog was opened (tests answer it).
    void deletionAsked(CodeDeletionDialog *dialog);

private:
    void refresh();
    lists::datatable::TableColumnBuilder column(int index);

    CodeEditorState *m_state;
    QLineEdit *m_caption;
    QPointer<lists::datatable::CustomDataTable> m_table;
    QHBoxLayout *m_tableRow = nullptr;
    widgets::MoveUpDownPanel *m_panel;
    QString m_shape;
};

class CodeEditorPage final : public QWidget, public widgets::EndDrawerHost {
    Q_OBJECT
public:
    CodeEditorPage(std::optional<std::int32_t> id, miravolt_api::CodeListType type, QWidget *parent = nullptr);
    ~CodeEditorPage() override;

    CodeEditorState *state() const { return m_state; }
    CodeEditorBody *body() const { return m_body; }
    QLabel *loading() const { return m_loading; }
    QWidget *saveControl() const { return m_save; }
    QWidget *recalculationStrip() const { return m_strip; }
    // The task drawer of the list's record: docked at the right while the drawer is locked in
    // workstation mode, else the end drawer the app bar's menu button opens.
    QWidget *taskDrawer() const { return m_drawer; }
    QWidget *drawerButton() const { return m_drawerButton; }
    bool drawerDocked() const { return m_docked; }
    bool hasEndDrawer() const override;
    void openEndDrawer() override;
    void save();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBody();
    void refreshSave();

    CodeEditorState *m_state;
    QWidget *m_content;
    QStackedLayout *m_stack;
    QLabel *m_loading;
    QPointer<CodeEditorBody> m_body;
    QWidget *m_save;
    QWidget *m_strip = nullptr;
    int m_bodyKey = -1;
    record::UiContext *m_context;
    std::shared_ptr<record::RecordController> m_controller;
    QWidget *m_drawer = nullptr;
    QWidget *m_drawerButton = nullptr;
    bool m_docked = false;
    void placeDrawer();
    void placeStrip();
};

// The fixed details view of the "Code Editor": a CodeEditorPage of the provider's list editor
// type, replaced when the id changes (a new list keeps its page when another kind is added).
class CodeEditorDetails final : public QWidget {
    Q_OBJECT
public:
    explicit CodeEditorDetails(QWidget *parent = nullptr);
    CodeEditorPage *page() const { return m_page; }

private:
    void follow();

    QPointer<ObjectListEditorViewProvider> m_provider;
    QPointer<CodeEditorPage> m_page;
    std::optional<std::optional<std::int32_t>> m_id;
};

// The left pane. Follows the cached code lists and the provider of its page.
class CodeListPicker final : public QWidget {
    Q_OBJECT
public:
    explicit CodeListPicker(QWidget *parent = nullptr);

    miravolt_api::CodeListType kind() const { return m_kind; }
    void chooseKind(miravolt_api::CodeListType kind);
    QToolButton *kindSelector() const { return m_selector; }
    QListWidget *list() const { return m_list; }
    QLabel *noItems() const { return m_noItems; }
    QWidget *addButton() const { return m_add; }
    QWidget *refreshButton() const { return m_refresh; }
    // A tap on the row-th list of the kind.
    void tapRow(int row);
    void refresh();

private:
    void rebuild();
    void followProvider();
    void pickAutomatically();
    std::vector<miravolt_api::CodeList> cached() const;

    QPointer<ObjectListEditorViewProvider> m_provider;
    miravolt_api::CodeListType m_kind = miravolt_api::CodeListType_System;
    QToolButton *m_selector;
    QListWidget *m_list;
    QLabel *m_noItems;
    QWidget *m_add;
    QWidget *m_refresh;
    std::vector<miravolt_api::CodeList> m_shown;
    // The provider showed a list; a reset after that is a deleted list.
    bool m_providerHadList = false;
    // The lists are read again after a deletion; no pick from the old ones meanwhile.
    bool m_reloading = false;
};

} // namespace explorers
