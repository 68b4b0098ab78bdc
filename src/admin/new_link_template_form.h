#pragma once

// The editor of one link template: the app bar with the title and the buttons that create,
// update and validate it, and seven labelled fields (name, object type, test record and the
// four expressions) with the server's evaluation beside them. Also this form's own views: the
// status dot of an expression (`ExpressionStatusIcon`), the list of the object type selector
// (`ObjectTypeList`) and its app-bar button (`TickButton`). Every rule comes from
// LinkTemplateFormState and link_template_rules.h; the widgets only show it.

#include "admin/link_template_form_state.h"

#include "lists/selection_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace form {
class BuildTextFieldCell;
}

namespace lists {
class ListItemTile;
}

namespace widgets {
class MiravoltTick;
}

namespace admin {

class LinkTemplateVeil;

// The dot beside an expression: the Material icon fiber_manual_record in `color`, with the
// message as its tooltip.
class ExpressionStatusIcon final : public QWidget {
    Q_OBJECT
public:
    ExpressionStatusIcon(QString message, QColor color, QWidget *parent = nullptr);

    const QString &message() const { return m_message; }
    QColor color() const { return m_color; }

private:
    QString m_message;
    QColor m_color;
};

// Red, green and orange of the dots.
QColor expressionStatusColor(ExpressionStatusColour colour);

using ObjectTypeSelection = lists::SelectionController<miravolt_api::ObjectType>;

// The entries of the object type selector (only "Asset"), each marked while the selection
// holds its type; a tap on a marked entry unmarks it, on another one selects it alone.
class ObjectTypeList final : public QWidget {
    Q_OBJECT
public:
    explicit ObjectTypeList(std::shared_ptr<ObjectTypeSelection> selection, QWidget *parent = nullptr);
    ~ObjectTypeList() override;

    const std::vector<lists::ListItemTile *> &tiles() const { return m_tiles; }
    // The height of one entry: 37 while the desktop layout setting is on, else 56.
    static int entryHeight();

private:
    void tapped(miravolt_api::ObjectType type);
    void follow();

    std::shared_ptr<ObjectTypeSelection> m_selection;
    std::vector<miravolt_api::ObjectType> m_types;
    std::vector<lists::ListItemTile *> m_tiles;
    int m_subscription = 0;
};

// The form's app-bar button: a tick whose tooltip is the label and which turns while busy; in
// the new brand look a text button "Save".
class TickButton final : public QWidget {
    Q_OBJECT
public:
    TickButton(std::function<void()> onPressed, QString label, bool busy, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    QAbstractButton *button() const { return m_button; }
    // Null in the new brand look.
    widgets::MiravoltTick *tick() const { return m_tick; }

private:
    QString m_label;
    bool m_busy;
    QAbstractButton *m_button = nullptr;
    widgets::MiravoltTick *m_tick = nullptr;
};

class NewCustomHyperlinkTemplateForm final : public QWidget {
    Q_OBJECT
public:
    // The seven fields, numbered as shown.
    enum class Field { Name = 1, ObjectType, TestRecord, Available, Enabled, Title, Link };

    explicit NewCustomHyperlinkTemplateForm(std::optional<LinkTemplate> row, QWidget *parent = nullptr);
    ~NewCustomHyperlinkTemplateForm() override;

    LinkTemplateFormState &state() { return *m_state; }
    QLabel *titleLabel() const { return m_title; }
    // The app-bar buttons shown, in order.
    std::vector<TickButton *> actionButtons() const;
    TickButton *actionButton(LinkTemplateAction action) const;
    form::BuildTextFieldCell *input(Field field) const;
    // What stands beside the field's label: the evaluated id, a status dot or the evaluated
    // title or link; null when nothing does.
    QWidget *besideLabel(Field field) const;
    LinkTemplateVeil *veil() const { return m_veil; }
    ObjectTypeSelection &objectTypeSelection() { return *m_typeSelection; }

    // What a tap on the object type, on the test record and on the evaluated link does: the
    // object type selector, the record selector of that type, and the link opened when its
    // address may be (else the error dialog).
    QCoro::Task<void> selectObjectType();
    QCoro::Task<void> selectTestRecord();
    QCoro::Task<void> launchEvaluatedLink();

private:
    struct Row {
        QWidget *item = nullptr;
        QHBoxLayout *beside = nullptr;
        QWidget *besideWidget = nullptr;
        form::BuildTextFieldCell *input = nullptr;
        QString besideKey;
    };

    void buildRow(Field field);
    form::BuildTextFieldCell *makeInput(Field field);
    void stateChanged();
    void refreshActions();
    void refreshBeside(Field field);
    void pressed(LinkTemplateAction action, QPointer<QWidget> scope);

    LinkTemplateFormState *m_state;
    std::shared_ptr<ObjectTypeSelection> m_typeSelection;
    QLabel *m_title = nullptr;
    QWidget *m_actions = nullptr;
    QHBoxLayout *m_actionRow = nullptr;
    std::vector<std::pair<LinkTemplateAction, QWidget *>> m_actionScopes;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_fields = nullptr;
    LinkTemplateVeil *m_veil = nullptr;
    std::array<Row, 8> m_rows;
    bool m_typeSet = false;
};

} // namespace admin
