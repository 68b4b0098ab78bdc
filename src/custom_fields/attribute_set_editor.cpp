// The attribute set editor: its configuration, the access to the field, the fetch of a
// referenced set and the editor's sections.
#include "custom_fields/attribute_set_editor.h"

#include "custom_fields/attribute_set_editor_state.h"
#include "custom_fields/custom_field_hooks.h"
#include "custom_fields/message_field.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "api/knowledge_base_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "form/combo_box.h"
#include "meta/future/future_value.h"
#include "meta/records/change.h"
#include "meta/records/object_field_accessor.h"
#include "meta/records/record.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/attribute_set_value.h"
#include "record/record_controller.h"
#include "record/save_path.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/display/expansion_tile.h"
#include "widgets/display/load_future_value_once.h"
#include "widgets/display/loadable_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace custom_fields {

using namespace miravolt_api;

// One editor serves the same attribute name on five record types. The hidden rule only ever hides
// it on standard inspections and standard defects, the read-only rule looks at the session and not
// at the record.
Configuration newAttributeSetInput()
{
    return {.id = "attribute_set_editor_field",
        .readOnly = &attributeSetEditorReadOnly,
        .hidden = &attributeSetEditorHidden,
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_AttributeSet, "AttributeSet"),
            attribute(ObjectType_AssetType, "AttributeSet"), attribute(ObjectType_StandardInspection, "AttributeSet"),
            attribute(ObjectType_StandardDefect, "AttributeSet"),
            attribute(ObjectType_ActionCategory, "AttributeSet")}};
}

namespace {

using SetPtr = std::shared_ptr<const AttributeSet>;

struct ConditionTypeEntry {
    ConditionType type;
    const char *text;
};
// The order here is the order in the drop-down. The texts also serve as keys: makeSection finds
// the picked type by comparing them, so they must stay distinct.
constexpr std::array<ConditionTypeEntry, 2> conditionTypes{{
    {ConditionType_WeightedAverage, "Weighted Average (Default)"},
    {ConditionType_ConditionDistribution, "Condition Distribution (%)"},
}};

QString conditionTypeText(ConditionType type)
{
    for (const ConditionTypeEntry &entry : conditionTypes)
        if (entry.type == type)
            return QString::fromUtf8(entry.text);
    // A type outside the table gives an empty text, which matches no entry.
    return {};
}

QCoro::Task<std::optional<GetCodeListsResult>> loadElementLists()
{
    GetCodeListsQuery query;
    query.add_codelistname("ElementList");
    // The lambda holds the query by reference; that works because the query lives in this
    // coroutine's frame until the awaited call is done.
    const meta::Result<GetCodeListsResult> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getCodeLists(query); });
    if (answer.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
    // A failure and an answer without a result both give nullopt, but only the failure was
    // reported to the user above.
    if (answer.isFailure() || !answer.value())
        co_return std::nullopt;
    co_return *answer.value();
}

// KnowledgeBaseService.GetAttributeSetById for the set of `id`; a failure gives none.
QCoro::Task<meta::Result<SetPtr>> fetchAttributeSet(std::int32_t id)
{
    GetAttributeSetQuery query;
    query.mutable_attributesetkey()->set_objecttype(ObjectType_AttributeSet);
    query.mutable_attributesetkey()->set_int32value(id);
    query.set_attributetype(ObjectType_AttributeSet);
    const meta::Result<AttributeSetEntity> answer = co_await api::currentApiClient().call(
        [&query](const api::Api &api) { return api.knowledgeBase().getAttributeSetById(query); });
    // A failed fetch is told the user; the editor then shows the field's own set.
    if (answer.isFailure())
        meta::sendNotification(meta::UnknownErrorNotification::of(answer.error()));
    // An empty set is returned as a success, not as a failure, so the loading view goes on to
    // build the editor. writesFetchedSet later turns the null down, and the field keeps its value.
    if (answer.isFailure() || !answer.value() || !answer.value()->has_attributeset())
        co_return meta::Result<SetPtr>::success(SetPtr());
    co_return meta::Result<SetPtr>::success(std::make_shared<const AttributeSet>(answer.value()->attributeset()));
}

} // namespace

// Picks one of three ways to reach the field, once, when called. Below 4.4.2, say 4.4.1, values
// are wrapped as an AttributeSetValue; from 4.4.2 on the accessor is used, or the field state
// where there is no accessor.
AttributeSetFieldAccess attributeSetFieldAccess(meta::FieldState &state,
                                                const std::shared_ptr<meta::RecordController> &controller)
{
    // The returned functions keep this bare pointer, so the field state must outlive them.
    meta::FieldState *field = &state;
    if (!api::equalOrNewerThanApiVersion("4.4.2"))
        return {.read = [field] { return currentMessage<AttributeSet>(*field); },
            .write = [field](SetPtr set) {
                field->performUpdate(meta::makeUpdate(std::make_shared<const meta::AttributeSetValue>(std::move(set))));
            }};
    std::shared_ptr<meta::ObjectFieldAccessor<AttributeSet>> accessor;
    if (controller) {
        try {
            accessor = std::make_shared<meta::ObjectFieldAccessor<AttributeSet>>(controller, "AttributeSet");
        } catch (const std::invalid_argument &) {
            // A form that has not loaded the field: the field state itself stands for it.
        }
    }
    // Reached with no controller as well as after the exception above.
    if (!accessor)
        return {.read = [field] { return currentMessage<AttributeSet>(*field); },
            .write = [field](SetPtr set) { writeMessage<AttributeSet>(*field, std::move(set)); }};
    // Both functions share the accessor and keep it alive for as long as either exists.
    return {.read = [accessor] { return accessor->value(); },
        .write = [accessor](SetPtr set) { accessor->update(std::move(set)); }};
}

AttributeSetFields::AttributeSetFields(meta::FieldState &fieldState, std::shared_ptr<meta::RecordController> controller,
                                       QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("AttributeSetFields"));
    const AttributeSetFieldAccess access = attributeSetFieldAccess(fieldState, controller);
    // Held weakly so that the editor doesn't prolong the controller's life. The cast gives null
    // for no controller or one of another class; lock then fails and save does nothing.
    std::weak_ptr<record::RecordController> saving = std::dynamic_pointer_cast<record::RecordController>(controller);
    QPointer<AttributeSetFields> self(this);
    AttributeSetEditorState::Access stateAccess{
        .read = access.read,
        .write = access.write,
        .hidden = [field = &fieldState] { return field->hidden(); },
        .save =
            [saving] {
                if (const auto held = saving.lock())
                    record::submitRecordCommand(held, held->context());
            },
        .confirm = [self](QString question) -> QCoro::Task<bool> {
            // With the widget gone there is no parent for the dialog, and the question counts as
            // answered with no.
            if (!self)
                co_return false;
            co_return co_await widgets::confirmationDialog(self, question);
        },
        .loadElementLists = &loadElementLists,
    };
    // The state reads the field in its constructor, so canEdit, the sections and the description
    // can be used right below. As a child of this widget it is deleted with it.
    m_state = new AttributeSetEditorState(fieldState.record().recordKey().objectKey().objecttype(),
                                          std::move(stateAccess), api::canEditKnowledge(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (m_state->showsDescription()) {
        m_description = new QLineEdit(QString::fromStdString(m_state->attributeSet().attributedescription()), this);
        m_description->setObjectName(QStringLiteral("attributeSetDescription"));
        m_description->setReadOnly(!m_state->canEdit());
        m_description->setEnabled(m_state->canEdit());
        // textEdited fires for the user's typing only, not for setText, so a text set by the
        // program isn't written back to the field.
        connect(m_description, &QLineEdit::textEdited, m_state, &AttributeSetEditorState::descriptionChanged);
        layout->addWidget(labelled(QStringLiteral("Description"), m_description, this));
        layout->addSpacing(20);
    }
    const bool greyTitles = !m_state->canEdit();
    // The sections were fixed when the state was built; a later rebuild of the state adds or
    // removes no tiles.
    for (const record::Section &section : m_state->sections()) {
        widgets::ExpansionTile::Options options;
        if (greyTitles)
            options.textColor = palette().color(QPalette::Disabled, QPalette::WindowText);
        // The section is captured by value, because the content is built when the tile is opened,
        // long after this loop's reference has ended.
        auto *tile = new widgets::ExpansionTile(
            QString::fromStdString(section.title),
            [this, section](QWidget *content) { return makeSection(section, content); }, options, this);
        tile->setObjectName(QStringLiteral("expansion_tile_") + QString::fromStdString(section.title));
        layout->addWidget(tile);
    }
    connect(m_state, &AttributeSetEditorState::changed, this, &AttributeSetFields::showChoices);
    // The field's value is the only store: an undo or a reload shows again what it holds.
    m_listener = m_fieldState.addListener([this] { scheduleRebuild(); });
}

AttributeSetFields::~AttributeSetFields()
{
    // m_listener is -1 until addListener has returned an id, so only a real registration is
    // removed.
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
}

QWidget *AttributeSetFields::labelled(const QString &label, QWidget *input, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(label, box);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    caption->setToolTip(label);
    input->setToolTip(label);
    // Gives the input its owner: the box deletes it. The notes field is created without a parent
    // and relies on this.
    input->setParent(box);
    column->addWidget(caption);
    column->addWidget(input);
    return box;
}

// Builds a section's content by its title. "Other Fields" gets the element list and the notes and
// returns without a grid; "Condition Attributes" may get the condition type above its grid; other
// titles get the grid alone.
QWidget *AttributeSetFields::makeSection(const record::Section &section, QWidget *parent)
{
    auto *content = new QWidget(parent);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const bool editable = m_state->canEdit();
    if (section.title == "Other Fields") {
        if (m_state->showsElementList()) {
            // A null callback goes with the read-only setting, so without edit rights a pick has
            // no way to reach the state.
            auto *list = new form::ComboBox<AttributeSet_ElementListValue>(
                m_state->elementListChoices(),
                editable ? form::ComboBox<AttributeSet_ElementListValue>::OnChanged(
                               [this](std::optional<AttributeSet_ElementListValue> choice) {
                                   if (choice)
                                       m_state->chooseElementList(*choice);
                               })
                         : nullptr,
                m_state->selectedElementList(), {.hint = QString(), .isReadOnly = !editable},
                {.itemText = [](const AttributeSet_ElementListValue &v) {
                    return QString::fromStdString(v.codelistdescription());
                }});
            list->setObjectName(QStringLiteral("defectElementList"));
            list->setEnabled(editable);
            // Kept as the base class; showChoices casts it back, so the item type there must match
            // the one created here.
            m_elementList = list;
            column->addWidget(labelled(QStringLiteral("Defect Element List"), list, content));
        }
        m_notes = new QPlainTextEdit(QString::fromStdString(m_state->attributeSet().attributenotes().value()));
        m_notes->setObjectName(QStringLiteral("attributeSetNotes"));
        m_notes->setMinimumHeight(150);
        m_notes->setReadOnly(!editable);
        m_notes->setEnabled(editable);
        // QPlainTextEdit has no signal for typing alone, and textChanged also fires when the
        // program sets the text. Connecting after the first text is in keeps that from counting as
        // an edit, and notesChanged ignores a text equal to the stored one.
        connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { m_state->notesChanged(m_notes->toPlainText()); });
        column->addWidget(labelled(QStringLiteral("Attribute Set Notes"), m_notes, content));
        return content;
    }
    if (section.title == "Condition Attributes" && m_state->showsConditionType()) {
        std::vector<QString> texts;
        for (const ConditionTypeEntry &entry : conditionTypes)
            texts.push_back(QString::fromUtf8(entry.text));
        auto *types = new form::ComboBox<QString>(
            texts,
            editable ? form::ComboBox<QString>::OnChanged([this](std::optional<QString> text) {
                // Maps the shown text back to its type. The state may still ask the user to
                // confirm, so the drop-down can be ahead of the stored type until showChoices
                // runs.
                for (const ConditionTypeEntry &entry : conditionTypes)
                    if (text && *text == QString::fromUtf8(entry.text))
                        m_state->chooseConditionType(entry.type);
            })
                     : nullptr,
            conditionTypeText(m_state->attributeSet().conditiontype()), {.hint = QString(), .isReadOnly = !editable});
        types->setObjectName(QStringLiteral("conditionType"));
        types->setEnabled(editable);
        m_conditionType = types;
        column->addWidget(labelled(QStringLiteral("Condition Type"), types, content));
    }
    const auto &grid = customFieldHooks().userFieldGrid;
    column->addWidget(grid ? grid(section.fieldNamePrefix, section.title, section.rowCaptionPrefix, m_fieldState, content)
                           : customFieldStandIn(QStringLiteral("User-field grid"), content));
    return content;
}

// Gathers the changes of one event loop turn: with three changes in a row, the first starts the
// timer, the other two return here, and one rebuild follows. The state's pending save also waits
// for this rebuild.
void AttributeSetFields::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // Passing this as the context drops the call if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, which may save the record; a change caused by that can then
        // schedule the next rebuild.
        m_rebuildPending = false;
        m_state->rebuild();
    });
}

void AttributeSetFields::showChoices()
{
    // The drop-downs show what the copy holds again (a "No" leaves the shown type as it was).
    if (auto *types = static_cast<form::ComboBox<QString> *>(m_conditionType))
        types->setValue(conditionTypeText(m_state->attributeSet().conditiontype()));
    // The pointer is null until "Other Fields" has been opened. The element lists arrive
    // asynchronously, so the items are replaced along with the selection.
    if (auto *list = static_cast<form::ComboBox<AttributeSet_ElementListValue> *>(m_elementList))
        list->setItems(m_state->elementListChoices(), m_state->selectedElementList());
}

// m_access is built from the member m_controller, as the parameter has already been moved from.
// This relies on m_controller being declared before m_access.
LoadAttributeSetsViewsInput::LoadAttributeSetsViewsInput(meta::FieldState &fieldState,
                                                         std::shared_ptr<meta::RecordController> controller,
                                                         QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_controller(std::move(controller)),
      m_access(attributeSetFieldAccess(fieldState, m_controller)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("LoadAttributeSetsViewsInput"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    refresh();
    m_listener = m_fieldState.addListener([this] { scheduleRefresh(); });
}

LoadAttributeSetsViewsInput::~LoadAttributeSetsViewsInput()
{
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
}

AttributeSetFields *LoadAttributeSetsViewsInput::editor() const
{
    // The search goes through all descendants, so it finds the editor both in the plain wrapper
    // and inside the loading view.
    return m_content ? m_content->findChild<AttributeSetFields *>() : nullptr;
}

void LoadAttributeSetsViewsInput::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // Put off to the next event loop turn, because refresh deletes the content, and the change may
    // come from a widget inside it whose handler is still running.
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void LoadAttributeSetsViewsInput::writeFetched(const SetPtr &set)
{
    // Writing only a set with another id keeps edits already made to the held one.
    if (writesFetchedSet(m_access.read(), set))
        m_access.write(set);
}

void LoadAttributeSetsViewsInput::refresh()
{
    // m_shownId starts at -1, so the first call builds something even for id 0. If the record then
    // refers to set 12, that is fetched; further changes with 12 return early and keep the editor
    // with its input; a removed reference gives 0 and the plain editor.
    const std::int32_t id = attributeSetIdToFetch(m_fieldState.record());
    const int shown = id < 1 ? 0 : id;
    if (shown == m_shownId)
        return;
    m_shownId = shown;
    // Deleting a widget also takes it out of its layout, so the new content doesn't end up beside
    // the old.
    delete m_content;
    if (shown == 0) {
        m_content = new QWidget(this);
        auto *column = new QVBoxLayout(m_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new AttributeSetFields(m_fieldState, m_controller, m_content));
        m_layout->addWidget(m_content);
        return;
    }
    // The fetched set can arrive after this widget is gone, hence the guarded pointer in the
    // callback that writes it.
    QPointer<LoadAttributeSetsViewsInput> self(this);
    // The id is part of the key, so set 12 is loaded under "attr_12" and not mixed up with another
    // set.
    meta::FutureValue<SetPtr> fetched("attr_" + std::to_string(id),
                                      [id](std::optional<SetPtr>) { return fetchAttributeSet(id); });
    auto *view = new widgets::LoadFutureValueOnce<SetPtr>(
        std::move(fetched),
        [this](QWidget *parent, const meta::FutureValueStatePtr<SetPtr> &state) -> QWidget * {
            if (state->status() == meta::FutureValueStatus::ok)
                return new AttributeSetFields(m_fieldState, m_controller, parent);
            // Until the set is there, a text field with "..." holds the place. Each status other
            // than the two failures counts as loading here.
            widgets::LoadableTextFieldState shownState{.text = QStringLiteral("..."),
                .loading = state->status() != meta::FutureValueStatus::error &&
                           state->status() != meta::FutureValueStatus::loadFailed,
                .error = state->failure()};
            return new widgets::LoadableTextField(shownState, {}, false, parent);
        },
        [self](const SetPtr &set) {
            if (self)
                self->writeFetched(set);
        },
        this);
    view->setObjectName(QStringLiteral("attr1_") + QString::number(id));
    m_content = view;
    m_layout->addWidget(m_content);
}

} // namespace custom_fields

#include "moc_attribute_set_editor.cpp"
