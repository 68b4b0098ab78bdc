// The form configuration of standard actions and standard defects: the check list of the
// action's or the defect's tabs, sections and fields, whose unchecked entries are excluded.
#include "custom_fields/form_configuration_selector.h"

#include "custom_fields/form_configuration_rules.h"
#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/action_category_service_client.h"
#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record.h"
#include "meta/values/form_config_value.h"
#include "record/object_record_service.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"

#include "miravolt_software/api_v4/action_category.pb.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Covers the same attribute on both object types with one input; StandardObjectFilterList tells
// them apart later by the type in the record's key.
Configuration newStandardSelectorInput()
{
    return {.id = "standard_action_form_configuration_selector_field",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_StandardAction, "FormConfiguration"),
            attribute(ObjectType_StandardDefect, "FormConfiguration")}};
}

// How the field is read and written: through the accessor on servers from 4.4.2, else as a
// form configuration value of the field state.
struct StandardObjectFilterList::Access {
    // Held by reference, so the field state must outlive this object.
    meta::FieldState &state;
    // Stays null on older servers, without a controller, or when its construction throws
    // invalid_argument; reading and writing then go through the field state.
    std::unique_ptr<meta::ObjectFieldAccessor<FormConfig>> accessor;
    // Set by the server version alone. It matters when accessor is null, where it decides in which
    // form write() stores the message.
    bool throughAccessor = false;

    std::shared_ptr<const FormConfig> read() const
    {
        // An existing accessor answers even when its value is null; the field state is not asked
        // as well.
        if (accessor)
            return accessor->value();
        return currentMessage<FormConfig>(state);
    }
    void write(const FormConfig &config)
    {
        // Copied into a shared message of its own, because the caller's configuration is just a
        // reference and the field keeps the value beyond this call.
        auto message = std::make_shared<const FormConfig>(config);
        if (accessor)
            accessor->update(std::move(message));
        else if (throughAccessor)
            writeMessage<FormConfig>(state, std::move(message));
        else
            state.performUpdate(meta::makeUpdate(std::make_shared<const meta::FormConfigValue>(std::move(message))));
    }
};

namespace {

// The integer id the record was loaded with for `name`: an integer or an object key's id.
std::int64_t storedId(const meta::Record &record, const std::string &name)
{
    const meta::ValuePtr value = record.originalValue(name);
    // Zero stands for no id here and below, and readAttributeSet sends no request for it.
    if (!value)
        return 0;
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *number = std::get_if<std::int64_t>(&payload))
        return *number;
    // Besides an object key, the value may be a whole attribute set, which supplies its own id. A
    // key without an integer part gives 0.
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *key = dynamic_cast<const ObjectKey *>(message->get()))
            return key->has_int32value() ? key->int32value() : 0;
        if (const auto *set = dynamic_cast<const AttributeSet *>(message->get()))
            return set->attributeid();
    }
    return 0;
}

// The attribute set whose captions extend the user-field sections (the standard action's
// category's, or the standard defect's own), or the text of the failed read; neither without
// an id.
struct AttributeSetRead {
    std::optional<AttributeSet> attributes;
    std::optional<QString> failure;
};

// Gives the error's message, or its code when there is no message. A failure without error details
// gives nothing, and so does a successful answer that merely lacks a value, so no failure line
// appears for either.
template <typename T>
std::optional<QString> failureOf(const meta::Result<T> &answer)
{
    if (!answer.isFailure() || !answer.error())
        return std::nullopt;
    return QString::fromStdString(answer.error()->message().value_or(answer.error()->errorCode()));
}

// Runs one of two requests depending on the type and folds the outcome into an AttributeSetRead.
// The parameters are taken by value, so they live in the coroutine and remain valid after it
// suspends.
QCoro::Task<AttributeSetRead> readAttributeSet(ObjectType type, std::int64_t id)
{
    if (id <= 0)
        co_return AttributeSetRead{};
    try {
        if (type == ObjectType_StandardAction) {
            // The lambda below refers to this request; as a local of the coroutine it survives the
            // co_await.
            google::protobuf::Int32Value request;
            request.set_value(static_cast<std::int32_t>(id));
            const meta::Result<ActionCategoryEntity> answer = co_await api::currentApiClient().call(
                [&request](const api::Api &api) { return api.actionCategory().getActionCategory(request); });
            // A standard action refers to a category, and the set is taken out of the category's
            // record.
            if (answer.isSuccess() && answer.value())
                co_return AttributeSetRead{.attributes = answer.value()->record().attributeset()};
            co_return AttributeSetRead{.failure = failureOf(answer)};
        }
        // A standard defect refers to the attribute set directly, so its id goes straight into the
        // key.
        GetAttributeSetQuery query;
        *query.mutable_attributesetkey() = meta::objectKeyFor(ObjectType_AttributeSet, {.id = static_cast<int>(id)});
        query.set_attributetype(ObjectType_AttributeSet);
        const meta::Result<AttributeSetEntity> answer = co_await api::currentApiClient().call(
            [&query](const api::Api &api) { return api.knowledgeBase().getAttributeSetById(query); });
        if (answer.isSuccess() && answer.value())
            co_return AttributeSetRead{.attributes = answer.value()->attributeset()};
        co_return AttributeSetRead{.failure = failureOf(answer)};
    } catch (...) {
        // An exception is logged and ends in the empty result, so the list stays without these
        // captions and shows no failure line.
        logRuleFailure(std::current_exception());
    }
    co_return AttributeSetRead{};
}

QCoro::Task<void> loadAttributeSet(QPointer<StandardObjectFilterList> list, ObjectType type, std::int64_t id)
{
    const AttributeSetRead read = co_await readAttributeSet(type, id);
    // The widget may have been destroyed while the request was running; QPointer is null then, and
    // the result is dropped.
    if (!list)
        co_return;
    // This rebuilds the section table and emits changed(), which in turn schedules new rows.
    if (read.attributes)
        list->selection().setAttributeSet(*read.attributes);
    if (read.failure)
        list->showReadFailure(*read.failure);
    // Emitted whatever the outcome, as long as the list still exists, so a listener learns that
    // the reading has ended even when there was no id.
    Q_EMIT list->attributeSetRead();
}

std::shared_ptr<const meta::FormTreeNode> previewTree(ObjectType type)
{
    try {
        // The sections come from the form of the action or defect itself, not from that of the
        // standard object being edited.
        return record::ObjectRecordService::formMetadata(previewFormObjectType(type)).tree();
    } catch (...) {
        logRuleFailure(std::current_exception());
        // A null tree leaves the selection with an empty section table, so the tabs can still be
        // edited.
        return nullptr;
    }
}

// One row of the check list: the expander (or a blank), the check box and the name.
class FilterItemRow final : public QWidget {
public:
    // Shows a snapshot of one FilterRow and reports taps through the two callbacks. It keeps no
    // state of the list: after a tap the whole row is replaced by one built from fresh data.
    FilterItemRow(const FilterRow &row, std::function<void()> onToggle, std::function<void()> onExpand, QWidget *parent)
        : QWidget(parent), m_onToggle(std::move(onToggle)), m_disabled(row.disabled)
    {
        setObjectName(QStringLiteral("StandardActionFilterItem"));
        // Carries the name on the widget, since rows otherwise share one object name.
        setProperty("itemName", QString::fromStdString(row.name));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(row.indent, 0, 0, 0);
        layout->setSpacing(4);
        if (row.hasExpander) {
            auto *expander = new QToolButton(this);
            expander->setObjectName(QStringLiteral("FilterItemExpander"));
            expander->setAutoRaise(true);
            expander->setFixedSize(20, 20);
            const widgets::Glyph glyph =
                widgets::materialIcon(row.expanded ? QStringLiteral("arrow_drop_down") : QStringLiteral("chevron_right"));
            expander->setIcon(QIcon(widgets::glyphPixmap(glyph, 18, palette().color(QPalette::WindowText))));
            expander->setProperty("expanded", row.expanded);
            connect(expander, &QToolButton::clicked, this, [onExpand = std::move(onExpand)] { onExpand(); });
            layout->addWidget(expander);
        } else {
            // The blank is as wide as the expander's fixed size, which keeps rows without children
            // in line with the others.
            layout->addSpacing(20);
        }
        m_check = new QCheckBox(this);
        m_check->setObjectName(QStringLiteral("FilterItemCheck"));
        m_check->setChecked(row.checked);
        m_check->setMinimumSize(22, 22);
        // The clicked signal comes from user action and not from setChecked, so filling in the
        // state does not write to the configuration.
        connect(m_check, &QCheckBox::clicked, this, [this] { m_onToggle(); });
        layout->addWidget(m_check);
        auto *name = new QLabel(QString::fromStdString(row.name), this);
        name->setObjectName(QStringLiteral("FilterItemName"));
        layout->addWidget(name, 1);
        // A name that cannot be left out shows grey and ignores taps; its expander still works.
        m_check->setEnabled(!row.disabled);
        name->setEnabled(!row.disabled);
    }

    QCheckBox *check() const { return m_check; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Makes the name and the free area of the row act like the check box. A release outside
        // the row is ignored, so a press can be cancelled by dragging away. The base call
        // afterwards needs this row alive, which holds because the list rebuilds its rows later
        // from a timer.
        if (!m_disabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onToggle();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onToggle;
    bool m_disabled;
    QCheckBox *m_check;
};

} // namespace

StandardObjectFilterList::StandardObjectFilterList(meta::FieldState &fieldState,
                                                   std::shared_ptr<meta::RecordController> controller, QWidget *parent)
    : QWidget(parent), m_access(std::make_unique<Access>(Access{.state = fieldState})), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("StandardObjectFilterList"));
    // The record's own type decides the tabs, the preview form and the field that leads to the
    // attribute set.
    const ObjectType type = fieldState.record().recordKey().objectKey().objecttype();
    if (api::equalOrNewerThanApiVersion("4.4.2")) {
        // Set before the accessor is tried, so a failed attempt still writes in the form meant for
        // these servers.
        m_access->throughAccessor = true;
        if (controller) {
            try {
                m_access->accessor = std::make_unique<meta::ObjectFieldAccessor<FormConfig>>(controller, "FormConfiguration");
            } catch (const std::invalid_argument &) {
                // A form without the field loaded yet: the field state itself stands for it.
            }
        }
    }
    // The selection reads the configuration in its constructor, so m_access must be fully set up
    // first. The callbacks hold a bare pointer to it; replacing m_access later would leave them
    // dangling.
    m_selection = new FormConfigurationSelection(
        type, previewTree(type), api::equalOrNewerThanApiVersion("4.4.3"),
        {.read = [access = m_access.get()] { return access->read(); },
         .write = [access = m_access.get()](const FormConfig &config) { access->write(config); }},
        this);
    connect(m_selection, &FormConfigurationSelection::changed, this, &StandardObjectFilterList::scheduleRebuild);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = layout;
    // Shows the list at once, without waiting for the attribute set; its captions arrive through a
    // later rebuild.
    rebuild();

    // The field's value is the only store: an undo or a reload shows again what it holds.
    m_listener = m_fieldState.addListener([this] { scheduleRebuild(); });

    // An action reaches its attribute set through its category, a defect holds the reference
    // itself.
    const std::string idField = type == ObjectType_StandardAction ? "ActionCategory" : "AttributeSet";
    loadAttributeSet(QPointer<StandardObjectFilterList>(this), type, storedId(fieldState.record(), idField));
}

StandardObjectFilterList::~StandardObjectFilterList()
{
    // The listener captures this widget, so it has to be removed before the widget is gone. The
    // field state must therefore outlive the list.
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
}

void StandardObjectFilterList::showReadFailure(const QString &text)
{
    // The list stays usable; the line says why the user fields have no captions.
    if (!m_failure) {
        // Created on the first failure and reused afterwards. It sits beside m_body, not inside
        // it, so a rebuild leaves it in place.
        m_failure = new QLabel(this);
        m_failure->setObjectName(QStringLiteral("FilterListFailure"));
        m_failure->setWordWrap(true);
        QPalette dimmed = m_failure->palette();
        dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
        m_failure->setPalette(dimmed);
        // Index 0 puts the line above the rows.
        m_rows->insertWidget(0, m_failure);
    }
    m_failure->setText(QStringLiteral("The user fields could not be read: %1").arg(text));
    m_failure->show();
}

// Tells whether an accessor was really created, which a recent server version alone does not
// ensure.
bool StandardObjectFilterList::usesAccessor() const { return m_access->accessor != nullptr; }

void StandardObjectFilterList::scheduleRebuild()
{
    // Several changes in one pass of the event loop lead to one rebuild: a toggle emits changed(),
    // and if its write also notifies the field's listener, the second request ends here.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // The rebuild waits for the event loop because it deletes the rows, and the request often
    // comes from inside a row's own mouse or click handler. With this widget as context, the timer
    // does nothing once the widget is destroyed.
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuilding, so a change that arrives during the rebuild can schedule
        // another one.
        m_rebuildPending = false;
        rebuild();
    });
}

void StandardObjectFilterList::rebuild()
{
    // Deleting the body also deletes its rows and headings and takes it out of the layout.
    // Selection and expansion are kept in m_selection, so nothing of them is lost.
    delete m_body;
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("FilterListBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::string heading;
    for (const FilterRow &row : m_selection->rows()) {
        // A heading is added whenever the list title differs from the previous row's. This relies
        // on rows() returning the rows of one list together: tabs followed by sections give two
        // headings.
        if (row.listTitle != heading) {
            heading = row.listTitle;
            auto *title = new QLabel(QString::fromStdString(heading), m_body);
            title->setObjectName(QStringLiteral("FilterListHeading"));
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            column->addWidget(title);
        }
        // The callbacks copy what they need from the row, because the vector returned by rows() is
        // gone after the loop.
        column->addWidget(new FilterItemRow(
            row, [this, row] { m_selection->toggle(row.name, row.listTitle, row.kind); },
            [this, name = row.name] { m_selection->toggleExpanded(name); }, m_body));
    }
    m_rows->addWidget(m_body);
    // A widget created under a parent that is already visible starts hidden, so the new body is
    // shown explicitly.
    m_body->show();
    // The number of rows may have changed, so the surrounding layout is told to ask for the size
    // again.
    updateGeometry();
}

} // namespace custom_fields

#include "moc_form_configuration_selector.cpp"
