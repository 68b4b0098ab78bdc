/*
 * Builds one editor for a criterion's value, picked by the kind of value, and keeps it in step
 * with the criterion holder. The constructor chooses the kind once and calls the matching build
 * method, which fills the editor from the holder before connecting its signals, so the starting
 * value is not reported as an edit. Edits return to the holder through valueChanged. Only the text
 * editor also listens to the holder, with m_lastText and m_refreshing telling user edits from its
 * own refreshes.
 */
#include "query/views/criterion_input.h"

#include "form/decorated_input_container.h"
#include "form/simple_text_editing_input.h"
#include "form/text_editing_controller.h"
#include "form/text_input_configuration.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "meta/runtime/clock.h"
#include "meta/runtime/provider.h"
#include "query/query_dependencies.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace query {

namespace {

constexpr int boxPadding = 13;

// The decorated input box around `child`, padded left and right.
QWidget *inputBox(QWidget *parent, const QString &name, QWidget *child, int horizontalPadding)
{
    auto *box = new form::DecoratedInputContainer(child, {}, false, QMargins(horizontalPadding, 0, horizontalPadding, 0),
                                                  std::nullopt, parent);
    box->setObjectName(name);
    return box;
}

// A row of widgets to put in one box.
QWidget *row(std::initializer_list<QWidget *> widgets)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return line;
}

} // namespace

CriterionInput::CriterionInput(FieldCriterionHolder *holder, Options options, QWidget *parent)
    : QWidget(parent), m_holder(holder), m_options(std::move(options))
{
    setObjectName(QStringLiteral("criterionInput"));
    meta::provide(this, &m_marker);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const FieldCriterionModelState &state = m_holder->state();
    m_valueType = state.valueType();
    // Type and kind are read here only; a later change of the holder's state does not swap the
    // editor for another one.
    m_kind = chooseValueInput(state);
    switch (m_kind) {
    case ValueInputKind::Text: buildText(); break;
    case ValueInputKind::Code: buildCode(); break;
    case ValueInputKind::Date: buildDate(true); break;
    case ValueInputKind::DateTime: buildDate(false); break;
    case ValueInputKind::Hierarchy: buildHierarchy(); break;
    case ValueInputKind::Boolean: buildBoolean(); break;
    case ValueInputKind::Unknown: buildUnknown(); break;
    }
}

// The one way back to the holder, and it does nothing once the holder is null. Index 0 edits the
// first value and passes false; an index of 1 passes true and so addresses the second.
void CriterionInput::valueChanged(miravolt_api::AnyValue value)
{
    if (!m_holder)
        return;
    m_holder->setState(m_holder->state().updateValue(std::move(value), m_options.valueIndex > 0));
}

void CriterionInput::buildText()
{
    // A controller given in the options stays with its giver; otherwise one is made as a child of
    // this input and goes with it.
    m_controller = m_options.controller ? m_options.controller : new form::TextEditingController(QString(), this);
    m_controller->setText(initialText(m_valueType, *editedValue(m_holder->state(), m_options.valueIndex)));
    m_lastText = m_controller->text();
    auto *editor = new form::SimpleTextEditingInput(
        *m_controller, form::TextInputConfiguration{.valueType = m_valueType},
        {.padding = m_options.contentPadding.value_or(QMargins(8, 8, 8, 8)),
         .singleLine = m_options.singleLine,
         .hintText = m_options.hint.trimmed().isEmpty() ? QString() : m_options.hint});
    editor->setObjectName(QStringLiteral("criterionText"));
    auto *box = new form::DecoratedInputContainer(editor, {}, false, QMargins(), std::nullopt, this);
    box->setObjectName(QStringLiteral("textInputBox"));
    layout()->addWidget(box);
    connect(m_controller, &form::TextEditingController::changed, this, &CriterionInput::textEdited);
    // A holder change may stem from this input's own textEdited. Waiting until after the frame
    // keeps the refresh from rewriting the text in the middle of that edit.
    connect(m_holder, &FieldCriterionHolder::changed, this, [this] { meta::afterFrame(this, [this] { holderChanged(); }); });
}

void CriterionInput::textEdited()
{
    // Signals that leave the text as it was are dropped, as are those raised while holderChanged
    // rewrites it; otherwise a refresh would be sent back to the holder as an edit.
    if (!m_holder || !m_controller || m_refreshing || m_controller->text() == m_lastText)
        return;
    m_lastText = m_controller->text();
    const FieldCriterionModelState state = m_holder->state();
    // Text that does not parse reports nothing, so the holder keeps its last good value while the
    // user goes on typing.
    if (std::optional<miravolt_api::AnyValue> parsed =
            parseText(m_valueType, m_lastText, *editedValue(state, m_options.valueIndex)))
        valueChanged(std::move(*parsed));
}

// Fills the text only when it is empty, so typing is not overwritten by the formatted value: with
// "1." in the box, a holder value of 1 leaves the text alone. A wholly unset value clears the box
// first, but a string value that is set, even to nothing, does not.
void CriterionInput::holderChanged()
{
    if (!m_holder || !m_controller)
        return;
    const miravolt_api::AnyValue &value = *editedValue(m_holder->state(), m_options.valueIndex);
    m_refreshing = true;
    if (value.ByteSizeLong() == 0 && !value.has_stringvalue())
        m_controller->clear();
    if (m_controller->text().isEmpty())
        m_controller->setText(refreshedText(m_valueType, value));
    // Recorded before the flag drops, so a later signal with this same text counts as no edit.
    m_lastText = m_controller->text();
    m_refreshing = false;
}

void CriterionInput::buildCode()
{
    // Stands in for the code input of the record form: the code's number, reported as
    // codeValue (0 for none). The code list it would offer is kept on the input.
    const std::optional<CodeListChoice> list =
        m_holder->state().viewField() ? std::optional(codeListChoice(*m_holder->state().viewField())) : std::nullopt;
    auto *code = new QLineEdit;
    code->setObjectName(QStringLiteral("criterionCode"));
    code->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), code));
    if (list) {
        code->setProperty("codeListId", list->codeListId ? QVariant(*list->codeListId) : QVariant());
        code->setProperty("codeListName", QString::fromStdString(list->codeListName));
    }
    const miravolt_api::AnyValue &value = *editedValue(m_holder->state(), m_options.valueIndex);
    code->setText(QString::number(value.codevalue()));
    layout()->addWidget(inputBox(this, QStringLiteral("codeInputBox"), code, boxPadding));
    // textEdited fires for typing but not for setText. An empty box and "0" both report no code,
    // while "7" reports code 7.
    connect(code, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int number = text.toInt(&ok);
        valueChanged(codeValue(ok && number != 0 ? std::optional(number) : std::nullopt));
    });
}

// The mode is found by looking for the filter builder's marker, not passed in, so the answer holds
// only once the input has been placed in its final parent.
bool CriterionInput::inFindToolMode() const
{
    return meta::find<FilterConditionContainerMarker>(this) == nullptr;
}

void CriterionInput::buildDate(bool dateOnly)
{
    QDateTimeEdit *edit = dateOnly ? new QDateEdit : new QDateTimeEdit;
    edit->setObjectName(QStringLiteral("criterionDate"));
    edit->setCalendarPopup(true);
    const std::optional<QDateTime> shown = shownDate(*editedValue(m_holder->state(), m_options.valueIndex));
    // Set before the connection below, since dateTimeChanged also fires for changes made by code.
    // Without a stored date the box shows the current time, though the holder has not been given
    // it.
    edit->setDateTime(shown ? shown->toLocalTime() : meta::clock().now());
    layout()->addWidget(inputBox(this, QStringLiteral("dateInputBox"), edit, 0));
    connect(edit, &QDateTimeEdit::dateTimeChanged, this,
            [this, dateOnly](const QDateTime &picked) { valueChanged(pickedDate(picked, dateOnly)); });
    // The find tool starts with the current time; the filter builder waits for a pick. The
    // container is looked for once the input stands in its parent chain.
    meta::afterFrame(this, [this, dateOnly] {
        if (inFindToolMode())
            valueChanged(pickedDate(meta::clock().now(), dateOnly));
    });
}

void CriterionInput::buildHierarchy()
{
    const FieldCriterionModelState &state = m_holder->state();
    const std::optional<miravolt_api::ObjectKey> root = hierarchyRootKey(state.viewField());
    const std::optional<miravolt_api::ObjectKey> current =
        hierarchyCurrentKey(*editedValue(state, m_options.valueIndex), root);
    // Without both keys there is nothing to choose from, and the input stays empty.
    if (!root || !current)
        return;
    // Stands in for the hierarchy input of the record form: the chosen node's id, reported
    // as a key of the root's type.
    auto *caption = new QLabel(hierarchyCaption(*root));
    caption->setObjectName(QStringLiteral("hierarchyCaption"));
    auto *id = new QLineEdit;
    id->setObjectName(QStringLiteral("criterionHierarchy"));
    id->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), id));
    // Ids below 1 leave the box blank, in line with the validator's lower bound.
    if (current->has_int32value() && current->int32value() >= 1)
        id->setText(QString::number(current->int32value()));
    layout()->addWidget(inputBox(this, QStringLiteral("hierarchyInputBox"), row({caption, id}), boxPadding));
    const miravolt_api::ObjectType type = root->objecttype();
    connect(id, &QLineEdit::textEdited, this, [this, type](const QString &text) {
        bool ok = false;
        const int number = text.toInt(&ok);
        // Emptying the box reports nothing, so the holder keeps the last key. Typing 42 reports a
        // key of the root's type with id 42.
        if (!ok)
            return;
        miravolt_api::AnyValue value;
        *value.mutable_objectkeyvalue() = meta::objectKeyFor(type, {.id = number});
        valueChanged(value);
    });
    if (clearsCachedHierarchy(*root)) {
        // The root is copied into the lambda because the local one is gone by the time the frame
        // ends.
        meta::afterFrame(this, [root = *root] {
            const QueryDependencies &dependencies = QueryDependencies::current();
            if (dependencies.hierarchyCached(root))
                dependencies.clearHierarchy(root);
        });
    }
}

void CriterionInput::buildBoolean()
{
    auto *combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("criterionBoolean"));
    combo->setPlaceholderText(booleanHint);
    for (const BooleanItem &item : booleanItems())
        combo->addItem(item.label, item.item);
    // With no matching item the index is -1 and the hint shows, so an unset value does not look
    // like false.
    combo->setCurrentIndex(combo->findData(currentBooleanItem(*m_holder->state().value())));
    layout()->addWidget(combo);
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        miravolt_api::AnyValue value;
        // The items carry text, and whatever is not "true" is stored as false. activated fires for
        // the user's choice only, so the selection made above is not reported.
        value.set_booleanvalue(combo->itemData(index).toString() == QStringLiteral("true"));
        valueChanged(value);
    });
}

// Shows a red notice instead of an editor and connects nothing, so the holder's value stays
// untouched.
void CriterionInput::buildUnknown()
{
    auto *label = new QLabel(unknownDataTypeText(m_valueType));
    label->setObjectName(QStringLiteral("unknownDataType"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    layout()->addWidget(inputBox(this, QStringLiteral("unknownInputBox"), label, boxPadding));
}

} // namespace query

#include "moc_criterion_input.cpp"
