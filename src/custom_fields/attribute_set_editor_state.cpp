// The attribute set editor's rules and working copy.
#include "custom_fields/attribute_set_editor_state.h"

#include "api/session/version_gates.h"
#include "meta/records/change.h"
#include "meta/records/record.h"

#include <algorithm>

namespace custom_fields {

using namespace miravolt_api;

namespace {

// The id an "AttributeID" value holds: an object key's or an integer's; 0 for none.
std::int32_t idOfValue(const meta::ValuePtr &value)
{
    if (!value)
        return 0;
    // The value's type isn't fixed, so both payload forms are tried; a payload of another kind
    // gives 0, the same as no reference.
    const meta::LooseValue payload = value->loosePayload();
    if (const auto *number = std::get_if<std::int64_t>(&payload))
        return static_cast<std::int32_t>(*number);
    if (const auto *message = std::get_if<meta::WireMessage>(&payload))
        if (const auto *key = dynamic_cast<const ObjectKey *>(message->get()))
            return key->int32value();
    return 0;
}

bool fetchesReferencedSet(ObjectType type)
{
    return type == ObjectType_AssetType || type == ObjectType_StandardInspection ||
           type == ObjectType_StandardDefect || type == ObjectType_ActionCategory;
}

} // namespace

std::int32_t referencedAttributeSetId(const meta::Record &record)
{
    // A pending change wins over the stored value. With 7 stored and an update to 12 the result is
    // 12; a change that is not an update gives 0, not 7.
    if (const meta::ChangePtr change = record.changes()["AttributeID"]) {
        const auto *update = dynamic_cast<const meta::Update *>(change.get());
        return update ? idOfValue(update->value()) : 0;
    }
    return idOfValue(record.originalValue("AttributeID"));
}

bool attributeSetEditorHidden(const meta::Record *record)
{
    // Without a record there is nothing to judge by, so the editor stays visible.
    if (!record)
        return false;
    const ObjectType type = record->recordKey().objectKey().objecttype();
    if (type != ObjectType_StandardInspection && type != ObjectType_StandardDefect)
        return false;
    return referencedAttributeSetId(*record) < 1;
}

bool attributeSetEditorReadOnly(const meta::Record *)
{
    // Servers below 4.3.8 are not held to the knowledge right by this rule.
    return api::equalOrNewerThanApiVersion("4.3.8") && !api::canEditKnowledge();
}

std::int32_t attributeSetIdToFetch(const meta::Record &record)
{
    if (!fetchesReferencedSet(record.recordKey().objectKey().objecttype()))
        return 0;
    // Negative ids become 0, the value for nothing to fetch: -1 gives 0, 12 stays 12.
    return std::max(referencedAttributeSetId(record), 0);
}

bool writesFetchedSet(const std::shared_ptr<const AttributeSet> &held, const std::shared_ptr<const AttributeSet> &fetched)
{
    // True for a fetched set when the field holds none or one with another id; a null fetch is
    // never written.
    return fetched && !(held && held->attributeid() == fetched->attributeid());
}

std::vector<AttributeSet_ElementListValue> elementListChoices(const GetCodeListsResult &lists)
{
    std::vector<AttributeSet_ElementListValue> choices;
    AttributeSet_ElementListValue empty;
    // -1 marks the choice of no list; selectedElementList treats ids below 1 as no selection.
    empty.set_codelistid(-1);
    empty.set_codelistdescription("<Empty>");
    choices.push_back(empty);
    for (const CodeList &list : lists.lists()) {
        AttributeSet_ElementListValue choice;
        choice.set_codelistid(list.codelistid());
        choice.set_codelistdescription(list.description());
        choices.push_back(choice);
    }
    // Plain character-code order, so "<Empty>" sorts in by its "<".
    std::stable_sort(choices.begin(), choices.end(), [](const auto &a, const auto &b) {
        // By character code "10 Walls" comes before "<Empty>" and "Bridge" after it, so the empty
        // choice need not be first.
        return a.codelistdescription() < b.codelistdescription();
    });
    return choices;
}

AttributeSetEditorState::AttributeSetEditorState(ObjectType recordType, Access access, bool canEdit, QObject *parent)
    : QObject(parent), m_recordType(recordType), m_access(std::move(access)), m_canEdit(canEdit)
{
    // Must come first: the attribute type, and through it the sections and the loading of element
    // lists, are read from the copy made here.
    takeValue();
    m_attributeType = m_set.attributetype();
    m_sections = record::getSections(m_attributeType);
    if (m_attributeType == ObjectType_Asset && m_access.loadElementLists)
        loadElementLists();
}

// Coroutines hold their own share of this flag, so after an await they can tell that the object is
// gone without touching it.
AttributeSetEditorState::~AttributeSetEditorState() { *m_alive = false; }

bool AttributeSetEditorState::showsDescription() const
{
    return m_recordType == ObjectType_AttributeSet || m_recordType == ObjectType_AssetType;
}

std::optional<AttributeSet_ElementListValue> AttributeSetEditorState::selectedElementList() const
{
    if (!m_set.has_elementlist() || m_set.elementlist().codelistid() < 1)
        return std::nullopt;
    return m_set.elementlist();
}

void AttributeSetEditorState::takeValue()
{
    const SetPtr current = m_access.read ? m_access.read() : nullptr;
    m_hasSet = current != nullptr;
    // A copy, so edits don't alter the message the field holds until write hands over a new one.
    m_set = current ? *current : AttributeSet();
}

void AttributeSetEditorState::write()
{
    if (m_access.write)
        m_access.write(std::make_shared<const AttributeSet>(m_set));
}

void AttributeSetEditorState::descriptionChanged(const QString &text)
{
    // A hidden editor writes nothing, even if its input still reports a change.
    if (!canEdit() || (m_access.hidden && m_access.hidden()))
        return;
    const std::string value = text.toStdString();
    if (value == m_set.attributedescription())
        return;
    m_set.set_attributedescription(value);
    write();
}

void AttributeSetEditorState::notesChanged(const QString &text)
{
    if (!canEdit() || (m_access.hidden && m_access.hidden()))
        return;
    const std::string value = text.toStdString();
    // Notes that were never set read as an empty text, so an empty input doesn't create them.
    if (value == m_set.attributenotes().value())
        return;
    // A new value, so that the notes never share the stored message's.
    google::protobuf::StringValue notes;
    notes.set_value(value);
    *m_set.mutable_attributenotes() = notes;
    write();
}

void AttributeSetEditorState::chooseElementList(const AttributeSet_ElementListValue &choice)
{
    if (!canEdit())
        return;
    *m_set.mutable_elementlist() = choice;
    write();
    Q_EMIT changed();
}

QCoro::Task<void> AttributeSetEditorState::chooseConditionType(ConditionType type)
{
    if (!canEdit() || type == m_set.conditiontype())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    bool yes = false;
    if (m_access.confirm)
        yes = co_await m_access.confirm(QString::fromUtf8(conditionTypeQuestion));
    // The flag is tested first, as no member may be used once the object is destroyed during the
    // question.
    if (!*alive || !yes)
        co_return;
    m_set.set_conditiontype(type);
    // Set before write, because the write notifies the field's listeners and the rebuild that
    // follows looks at this flag to save the record.
    m_savePending = true;
    write();
    Q_EMIT changed();
}

void AttributeSetEditorState::rebuild()
{
    takeValue();
    if (m_savePending) {
        // Cleared before saving, so a rebuild caused by the save doesn't save again.
        m_savePending = false;
        if (m_access.save)
            m_access.save();
    }
    Q_EMIT changed();
}

QCoro::Task<void> AttributeSetEditorState::loadElementLists()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<GetCodeListsResult> lists = co_await m_access.loadElementLists();
    if (!*alive || !lists)
        co_return;
    // The namespace is spelled out because the member of the same name would hide the free
    // function.
    m_choices = custom_fields::elementListChoices(*lists);
    Q_EMIT changed();
}

} // namespace custom_fields

#include "moc_attribute_set_editor_state.cpp"
