// The inputs of the user and group permission fields, the services account warning, and the
// hosts of the extension configuration form.
#include "custom_fields/user_account_inputs.h"

#include "custom_fields/custom_field_hooks.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/record_input_registry.h"
#include "custom_fields/user_account_rules.h"

#include "form/enumeration_inputs.h"
#include "form/record_form.h"
#include "meta/records/field_state.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace custom_fields {

namespace {

// The controller of the form the row belongs to; null outside a form row.
std::shared_ptr<meta::RecordController> accountInputController(QWidget *row)
{
    // The cast gives null for a null row as well as for a widget of another class, so both end in
    // a null controller.
    auto *recordField = qobject_cast<form::RecordField *>(row);
    return recordField ? recordField->controller() : nullptr;
}

} // namespace

ObjectPermissionField::ObjectPermissionField(meta::FieldState &state, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ObjectPermissionField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callback keeps this pointer after the constructor returns, so the field state must
    // outlive the input.
    meta::FieldState *field = &state;
    m_input = new form::EnumerationInput(
        state,
        [field](std::optional<miravolt_api::EnumerationItem> member) {
            // A cleared choice is passed on as nullopt, so choosePermissionLevel also hears of it
            // and can tell it from a level with the value 0.
            choosePermissionLevel(*field, member ? std::optional<std::int64_t>(member->value()) : std::nullopt);
        },
        {}, this);
    layout->addWidget(m_input);
}

// The PermissionCheckList holds the values and this widget only mirrors them. Clicks go to the
// list through setChecked(), and its changed() signal brings the result back, either into the
// existing rows or through a rebuild.
PermissionCheckBoxField::PermissionCheckBoxField(std::shared_ptr<meta::RecordController> controller,
                                                 std::string fieldName, QWidget *parent)
    : QWidget(parent), m_list(std::make_unique<PermissionCheckList>(std::move(controller), std::move(fieldName)))
{
    setObjectName(QStringLiteral("PermissionCheckBoxField"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    rebuildRows();
    connect(m_list.get(), &PermissionCheckList::changed, this, [this] {
        // With the same number of items the rows are refilled in place: five items replaced by
        // five others need only new names and ticks. Going from five to six needs new rows,
        // because each check box is bound to its index.
        if (m_list->items().size() == m_checks.size()) {
            showItems();
            return;
        }
        // The rows are made again on the next turn: a change may come from a click inside one.
        if (m_rebuildQueued)
            return;
        // Several changes within one turn of the event loop lead to a single rebuild. The flag is
        // cleared before rebuildRows() runs, so a change that arrives during the rebuild can queue
        // another.
        m_rebuildQueued = true;
        // With this widget as the context object, the timer's call is dropped if the widget is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuildRows();
        });
    });
}

PermissionCheckBoxField::~PermissionCheckBoxField() = default;

void PermissionCheckBoxField::rebuildRows()
{
    // Deleting a row also deletes its label and check box and takes the row out of the column
    // layout. The pointers in all three vectors are dead from then on, so they are cleared
    // together and refilled in the same order, which lets one index serve all of them.
    for (QWidget *row : m_rows)
        delete row;
    m_rows.clear();
    m_names.clear();
    m_checks.clear();
    for (std::size_t index = 0; index < m_list->items().size(); ++index) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("permissionRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel(row);
        auto *check = new QCheckBox(row);
        line->addWidget(name, 1);
        line->addWidget(check);
        // The clicked signal comes from a user's click and not from setChecked(), so showItems()
        // cannot come back here and write to the list. By the time it arrives the box has already
        // changed, which is why a refused click needs showItems() to restore the tick.
        connect(check, &QCheckBox::clicked, this, [this, index](bool checked) {
            // A click the list ignores puts the box back.
            if (!m_list->setChecked(index, checked))
                showItems();
        });
        m_column->addWidget(row);
        m_rows.push_back(row);
        m_names.push_back(name);
        m_checks.push_back(check);
    }
    // The new rows have neither text nor ticks until this call, so filling them stays in one place
    // for both rebuilds and updates.
    showItems();
    updateGeometry();
}

// Copies names, values and the read-only state from the list into the existing rows. The loop runs
// over the check boxes, so it adds and removes none; a change in their number is the work of
// rebuildRows().
void PermissionCheckBoxField::showItems()
{
    const bool readOnly = m_list->readOnly();
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    for (std::size_t index = 0; index < m_checks.size(); ++index) {
        const miravolt_api::PermissionData &item = m_list->items()[index];
        m_names[index]->setText(QString::fromStdString(item.name()));
        QPalette palette = m_names[index]->palette();
        // The normal colour is taken from the Text role, which is not altered here. Reading
        // WindowText instead would return the disabled colour after a read-only spell, and the
        // label would stay grey.
        palette.setColor(QPalette::WindowText, readOnly ? theme.disabledColor() : palette.color(QPalette::Text));
        m_names[index]->setPalette(palette);
        // Keeps the check box from signalling a change that comes from the list and not from the
        // user. The blocker ends with each pass of the loop, so clicks are reported again
        // afterwards.
        const QSignalBlocker blocker(m_checks[index]);
        m_checks[index]->setChecked(item.value());
        m_checks[index]->setEnabled(!readOnly);
    }
}

// The text and colour are fixed and no field is read, so nothing in this row decides whether it
// should be shown.
ServiceErrorRow::ServiceErrorRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ServiceErrorRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QColor red(Qt::red);
    row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("warning")), 18, red, this));
    auto *text = new QLabel(QStringLiteral("No valid email"), this);
    text->setObjectName(QStringLiteral("serviceErrorText"));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, red);
    text->setPalette(palette);
    row->addWidget(text, 1);
}

ExtensionConfigurationFields::ExtensionConfigurationFields(meta::FieldState &state, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ExtensionConfigurationFields"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto &grid = customFieldHooks().extensionConfigurationGrid;
    column->addWidget(grid ? grid(state, this) : customFieldStandIn(QStringLiteral("Extension configurations"), this));
}

ConnectionFlowsFields::ConnectionFlowsFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionFlowsFields"));
    // The height is fixed, so the size hint of the hosted page does not change the height of the
    // form row.
    setFixedHeight(boxHeight);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    const auto &flows = customFieldHooks().flowsPage;
    box->addWidget(flows ? flows(this) : customFieldStandIn(QStringLiteral("Integration flows"), this));
}

// Binds each configuration factory to the widget that edits it, using the factory's address as the
// key. Fields edited through the passed field state hand it to their widget; the check box lists
// ignore it and reach their data through the row's controller and a field name.
void installUserAccountInputs()
{
    const auto permissionLevel = [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new ObjectPermissionField(state);
    };
    setInputBuilder(&AssetPermissionFieldForGroup, permissionLevel);
    setInputBuilder(&AssetValuationPermissionFieldForGroup, permissionLevel);
    for (const auto &[factory, name] : {std::pair{&ReportsPermissionsFields, "ReportsPermission"},
             std::pair{&FacilityPermissionsFields, "FacilityPermissions"}, std::pair{&GroupMembership, "GroupMembership"}}) {
        // An owned copy of the name for the lambda to capture, so that each builder keeps its own
        // field name after the loop has moved on.
        const std::string fieldName = name;
        setInputBuilder(factory, [fieldName](meta::FieldState &, QWidget *row) -> QWidget * {
            return new PermissionCheckBoxField(accountInputController(row), fieldName);
        });
    }
    setInputBuilder(&ServiceErrorField, [](meta::FieldState &, QWidget *) -> QWidget * { return new ServiceErrorRow; });
    setInputBuilder(&newExtensionConfigurationInput, [](meta::FieldState &state, QWidget *) -> QWidget * {
        return new ExtensionConfigurationFields(state);
    });
    setInputBuilder(&connectionFlowsInput,
                    [](meta::FieldState &, QWidget *) -> QWidget * { return new ConnectionFlowsFields; });
}

} // namespace custom_fields

#include "moc_user_account_inputs.cpp"
