/*
 * Builds the queries behind the contractor lists and ties a record's id list to a selection of
 * object keys. KeyListChooser turns ids into keys of its one type, puts them into its selection
 * and, once started, sends the selection back through its Binding after a change. changeSelection
 * applies a tick in a tree to such a selection, with traverse and the visitor of
 * makeSelectionVisitor gathering the branch below the ticked node.
 */
#include "explorers/contractor_rules.h"

#include "lists/record_data_source.h"
#include "record/hierarchy_list_view.h"

#include <string>
#include <utility>

namespace explorers {

using miravolt_api::ObjectKey;

namespace {

miravolt_api::FieldCriterion equalTo(const std::string &field, miravolt_api::AnyValue value, bool negated = false)
{
    miravolt_api::FieldCriterion criterion;
    criterion.set_fieldname(field);
    criterion.set_compareoperator(miravolt_api::CompareOperator_EqualTo);
    *criterion.mutable_value() = std::move(value);
    if (negated)
        criterion.set_not_(true);
    return criterion;
}

miravolt_api::AnyValue int32Value(std::int32_t value)
{
    miravolt_api::AnyValue any;
    any.set_int32value(value);
    return any;
}

} // namespace

query::ContextQuery contractorListQuery(std::int32_t contractorId)
{
    // For contractor 7 this asks for contractID not equal to 7, and for ParentID unknown or equal
    // to 7. The ParentID tests sit in a nested group with its and flag off, so the outer and
    // doesn't join them. The id in the value key, "Subcontractors(7)", keeps the pages of
    // different contractors apart.
    miravolt_api::Criteria criteria;
    criteria.set_and_(true);
    *criteria.add_items()->mutable_fields()->add_items() =
        equalTo("tblContractor.contractID", int32Value(contractorId), true);
    miravolt_api::Criteria *group = criteria.add_items()->mutable_group();
    group->set_and_(false);
    miravolt_api::FieldCriterionList *either = group->add_items()->mutable_fields();
    miravolt_api::AnyValue unknown;
    unknown.set_unknownvalue(true);
    *either->add_items() = equalTo("tblContractor.ParentID", unknown);
    *either->add_items() = equalTo("tblContractor.ParentID", int32Value(contractorId));
    return query::ContextQuery::forContext(
        "Contractors", {.criteria = criteria, .valueKey = "Subcontractors(" + std::to_string(contractorId) + ")"});
}

query::ContextQuery contractorPickerQuery()
{
    return query::ContextQuery::forContext("Contractors");
}

std::optional<std::int32_t> contractorIdOfRow(const lists::RecordDataSource &rows, int row)
{
    const miravolt_api::AnyValue *cell = rows.cell(row, "ID", 0);
    if (!cell || !cell->has_objectkeyvalue())
        return std::nullopt;
    return cell->objectkeyvalue().int32value();
}

void traverse(const record::Hierarchy &hierarchy, const ObjectKey &key, const KeyVisitor &visitor)
{
    // Visited before the lookup, so a key the tree doesn't hold is still reported, just without
    // children.
    visitor(key);
    const record::HeaderPtr node = hierarchy.get(key);
    if (!node)
        return;
    const std::optional<std::vector<record::HeaderPtr>> children = hierarchy.childrenOf(*node);
    if (!children)
        return;
    for (const record::HeaderPtr &child : *children)
        traverse(hierarchy, child->objectkey(), visitor);
}

KeyVisitor makeSelectionVisitor(std::vector<ObjectKey> &list)
{
    // The visitor holds a reference to the list, so the list must outlive it.
    return [&list](const ObjectKey &key) { list.push_back(key); };
}

void changeSelection(bool ticked, const miravolt_api::ObjectHeader &node, const record::HierarchyListView &view,
                     lists::SelectionController<ObjectKey> &selection)
{
    if (!ticked) {
        selection.deselect(node.objectkey());
        return;
    }
    for (const record::HeaderPtr &ancestor : view.ancestorsOf(node))
        selection.deselect(ancestor->objectkey());
    // The branch is gathered before its keys are deselected, so the walk is over when selection
    // listeners run. It includes the node itself, which is why the node is selected last.
    std::vector<ObjectKey> collected;
    traverse(view.hierarchy(), node.objectkey(), makeSelectionVisitor(collected));
    for (const ObjectKey &key : collected)
        selection.deselect(key);
    selection.select(node.objectkey());
}

KeyListChooser::KeyListChooser(miravolt_api::ObjectType type, Binding binding, QObject *parent)
    : QObject(parent), m_type(type), m_binding(std::move(binding))
{
}

KeyListChooser::~KeyListChooser()
{
    *m_alive = false;
    m_selection.dispose();
}

ObjectKey KeyListChooser::keyOf(std::int32_t id) const
{
    ObjectKey key;
    key.set_objecttype(m_type);
    key.set_int32value(id);
    return key;
}

void KeyListChooser::start()
{
    if (m_binding.whenReady) {
        // The binding may keep this callback longer than the chooser lives. The weak pointer,
        // checked before startNow, keeps it from touching a destroyed object.
        std::weak_ptr<bool> alive = m_alive;
        m_binding.whenReady([this, alive] {
            if (const auto held = alive.lock(); held && *held)
                startNow();
        });
        return;
    }
    startNow();
}

void KeyListChooser::startNow()
{
    m_started = true;
    // Without a value the selection stays as it is, but the chooser still subscribes and counts as
    // started, so a first tick can create the list.
    if (const std::optional<std::vector<std::int32_t>> ids = m_binding.read ? m_binding.read() : std::nullopt) {
        std::vector<ObjectKey> keys;
        for (const std::int32_t id : *ids)
            keys.push_back(keyOf(id));
        m_selection.setSelection(std::move(keys));
    }
    // Subscribed after the first selection: starting writes nothing.
    m_subscription = m_selection.subscribe([this](const lists::SelectionEvent<ObjectKey> &) {
        std::vector<std::int32_t> ids;
        for (const ObjectKey &key : m_selection.selection())
            ids.push_back(key.int32value());
        if (m_binding.write)
            m_binding.write(std::move(ids));
    });
    Q_EMIT startedChoosing();
}

void KeyListChooser::setTicked(std::int32_t id, bool ticked)
{
    if (ticked)
        m_selection.select(keyOf(id));
    else
        m_selection.deselect(keyOf(id));
}

} // namespace explorers

#include "moc_contractor_rules.cpp"
