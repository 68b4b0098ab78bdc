/*
 * Expands form metadata into a tree of group, field list and placeholder nodes. build hands the
 * form to an Expansion, whose form() records the id and picks groupList, subGroupList or fieldList
 * by the top item; a reference inside a list leads back into form() with its target. The ids of
 * the forms in progress stop circular references. Parent links are weak, so a group must retain
 * the copies of itself that serve as parents.
 */
#include "meta/metadata/form_tree_builder.h"

#include "meta/metadata/bad_attribute.h"
#include "meta/metadata/bad_form_collection.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/form_tree_fields.h"
#include "meta/metadata/meta_error.h"
#include "meta/metadata/miravolt_form_meta_registry.h"
#include "meta/metadata/miravolt_object_meta_registry.h"
#include "meta/metadata/object_type_names.h"

#include <algorithm>

namespace meta {

namespace {

// Reached by a group list placed directly in either kind of list, and by a sub-group list inside a
// sub-group list, although the decoder accepts both. Nothing here catches the error, so one such
// item ends the whole build, even from within a referenced form.
[[noreturn]] void unsupportedItem(const GroupItemData &item)
{
    throw MetaError("A field of type " + item.kind() + " is not supported");
}

Field badField(std::string message)
{
    return Field(std::make_shared<BadAttribute>(std::move(message)));
}

// Throws MetaError for a field it cannot build, and fieldList turns the text into a bad field.
// Expression fields always end that way, as do attribute fields when `objects` is null or does not
// know the object type.
Field buildField(const std::shared_ptr<const FieldData> &data, const std::string &formId,
                 const MiravoltObjectMetaRegistry *objects)
{
    if (auto attr = std::dynamic_pointer_cast<const AttrData>(data)) {
        const MiravoltObjectMeta *meta = objects ? objects->find(objectTypeFromName(attr->object)) : nullptr;
        if (meta) {
            std::shared_ptr<const ObjectAttribute> attribute = meta->getAttribute(attr->path);
            if (!attribute)
                throw MetaError("in " + formId + ": a field (" + attr->object + "." + attr->path
                                + ") that references attribute of type null is not supported.");
            return Field(std::make_shared<FormAttribute>(std::move(attr), formId, std::move(attribute)));
        }
    }
    throw MetaError("in " + formId + ": A field of type " + data->kind() + " is not supported");
}

// One expansion: the state shared by the node readers below.
class Expansion {
public:
    Expansion(const MiravoltFormMetaRegistry *registry, std::vector<std::string> &expanding)
        : m_registry(registry), m_expanding(expanding)
    {
    }

    std::shared_ptr<const FormTreeNode> form(const MiravoltFormMeta &form,
                                             const std::shared_ptr<const FormTreeNode> &parent)
    {
        m_expanding.push_back(form.formId());
        // Pops the id on every way out, exceptions included. An id left behind would make a later
        // reference to that form look circular. Because of the pop, two references to one form
        // side by side are both expanded.
        struct Pop {
            std::vector<std::string> &ids;
            ~Pop() { ids.pop_back(); }
        } pop{m_expanding};

        const FormMetaData &top = form.top();
        const std::string &id = form.formId();
        if (const auto *groups = dynamic_cast<const GroupListData *>(&top))
            return groupList(*groups, parent, id);
        if (const auto *subgroups = dynamic_cast<const SubGroupListData *>(&top))
            return subGroupList(*subgroups, parent, id);
        if (const auto *fields = dynamic_cast<const FieldListData *>(&top))
            return fieldList(*fields, parent, id);
        throw MetaError("A form of type " + top.kind() + " is not supported");
    }

private:
    const MiravoltObjectMetaRegistry *objects() const { return m_registry ? m_registry->objects() : nullptr; }

    // Gives null without a registry, so every reference then becomes a "was not found"
    // placeholder.
    const MiravoltFormMeta *referenced(const FormRefData &ref) const
    {
        return m_registry ? m_registry->find(ref.source) : nullptr;
    }

    // While form A expands form B the list is {A, B}, so a reference in B to A, or to B itself, is
    // found here.
    bool expanding(const std::string &formId) const
    {
        return std::find(m_expanding.begin(), m_expanding.end(), formId) != m_expanding.end();
    }

    // A reference that cannot be expanded: missing, or back to a form being expanded.
    std::shared_ptr<const FormTreeNode> placeholder(const FormRefData &ref, const FormTreeGroup &group,
                                                    const std::string &formId, bool missing)
    {
        const std::string reason = missing ? " was not found" : " refers back to a form that includes it";
        std::vector<Field> fields{badField("in form " + group.name() + ", ref " + ref.source + reason)};
        // shared_from_this needs a group already owned by a shared_ptr; both callers create theirs
        // with make_shared.
        return std::make_shared<BadFormCollection>(ref.source, group.shared_from_this(), formId, std::move(fields));
    }

    std::shared_ptr<const FormTreeNode> groupList(const GroupListData &data,
                                                  const std::shared_ptr<const FormTreeNode> &parent,
                                                  const std::string &formId)
    {
        auto group = std::make_shared<FormTreeGroup>(data.name, parent, formId);
        for (const auto &item : data.groups) {
            if (const auto *fields = dynamic_cast<const FieldListData *>(item.get())) {
                group->append(fieldList(*fields, group, formId));
            } else if (const auto *subgroups = dynamic_cast<const SubGroupListData *>(item.get())) {
                group->append(subGroupList(*subgroups, group, formId));
            } else if (const auto *ref = dynamic_cast<const FormRefData *>(item.get())) {
                const MiravoltFormMeta *target = referenced(*ref);
                if (!target || expanding(ref->source)) {
                    group->append(placeholder(*ref, *group, formId, !target));
                } else if (dynamic_cast<const SubGroupListData *>(&target->top())) {
                    // The referenced sub-group list gets an empty, parentless copy of this group
                    // as its parent, so root() from below stops at the copy. Nodes hold their
                    // parent weakly: without retain the copy would die at the end of this block
                    // and parent() would give null.
                    auto copy = group->clone();
                    group->retain(copy);
                    group->append(form(*target, copy));
                } else {
                    // Other targets are expanded without a parent: the group lists the node, yet
                    // its parent() is null and its root() is the node itself.
                    group->append(form(*target, nullptr));
                }
            } else {
                unsupportedItem(*item);
            }
        }
        return group;
    }

    std::shared_ptr<const FormTreeNode> subGroupList(const SubGroupListData &data,
                                                     const std::shared_ptr<const FormTreeNode> &parent,
                                                     const std::string &formId)
    {
        auto group = std::make_shared<FormTreeGroup>(data.name, parent, formId);
        // Each field list or expanded reference gets its own copy of the group as parent. The copy
        // has the group's parent but no items, so siblings cannot be reached through it.
        // Placeholders point to the group itself.
        const auto copy = [&] {
            auto clone = group->clone(parent);
            group->retain(clone);
            return clone;
        };
        for (const auto &item : data.subgroups) {
            if (const auto *fields = dynamic_cast<const FieldListData *>(item.get())) {
                group->append(fieldList(*fields, copy(), formId));
            } else if (const auto *ref = dynamic_cast<const FormRefData *>(item.get())) {
                const MiravoltFormMeta *target = referenced(*ref);
                if (!target || expanding(ref->source))
                    group->append(placeholder(*ref, *group, formId, !target));
                else
                    group->append(form(*target, copy()));
            } else {
                unsupportedItem(*item);
            }
        }
        return group;
    }

    std::shared_ptr<const FormTreeNode> fieldList(const FieldListData &data,
                                                  const std::shared_ptr<const FormTreeNode> &parent,
                                                  const std::string &formId)
    {
        std::vector<Field> fields;
        fields.reserve(data.fields.size());
        for (const auto &field : data.fields) {
            // Caught per field, so a bad field keeps its position and the others are still built:
            // three records give three fields. Exceptions other than MetaError pass through.
            try {
                fields.push_back(buildField(field, formId, objects()));
            } catch (const MetaError &e) {
                fields.push_back(badField(e.what()));
            }
        }
        return std::make_shared<FormTreeFields>(data.name, parent, formId, data.tabId, std::move(fields));
    }

    const MiravoltFormMetaRegistry *m_registry;
    std::vector<std::string> &m_expanding;
};

} // namespace

std::shared_ptr<const FormTreeNode> FormTreeBuilder::build(const MiravoltFormMeta &form,
                                                           const std::shared_ptr<const FormTreeGroup> &parent)
{
    return Expansion(m_registry, m_expanding).form(form, parent);
}

} // namespace meta
