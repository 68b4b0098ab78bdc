#pragma once

#include "meta/metadata/asset_bundle.h"
#include "meta/metadata/form_meta_data.h"
#include "meta/metadata/form_tree_group.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <string>

namespace meta {

class MiravoltFormMetaRegistry;
class MiravoltObjectMetaRegistry;

// The loaded metadata of one form: its id and the top item of its document.
class MiravoltFormMeta {
public:
    MiravoltFormMeta(std::string formId, std::shared_ptr<const FormMetaData> top);
    MiravoltFormMeta(const MiravoltFormMeta &) = delete;
    MiravoltFormMeta &operator=(const MiravoltFormMeta &) = delete;

    // "lib/meta/forms/<form id in lower case>.yaml".
    static QString assetPath(const std::string &formId);

    // Reads and decodes the form's document; the form keeps `formId` as given. Fails with
    // MetaError when the document does not decode.
    static QCoro::Task<std::unique_ptr<MiravoltFormMeta>> load(std::string formId, AssetBundle bundle);

    const std::string &formId() const { return m_formId; }
    const FormMetaData &top() const { return *m_top; }
    const std::shared_ptr<const FormMetaData> &topPointer() const { return m_top; }
    // The registry that holds this form, and through it the object metadata; none before
    // a registry holds it.
    const MiravoltFormMetaRegistry *registry() const { return m_registry; }
    const MiravoltObjectMetaRegistry *objectRegistry() const;

    // A new tree of the form, its root returned. Fields that do not resolve become bad
    // fields and missing or repeating references placeholders; a document shape the tree
    // does not support (a group list inside a group list, a list inside a sub-group list)
    // fails with MetaError.
    std::shared_ptr<const FormTreeNode> tree() const;
    // The same tree with its top node below `parent`; the top node is returned.
    std::shared_ptr<const FormTreeNode> treeWithParent(const std::shared_ptr<const FormTreeGroup> &parent) const;

private:
    friend class MiravoltFormMetaRegistry;

    const std::string m_formId;
    const std::shared_ptr<const FormMetaData> m_top;
    const MiravoltFormMetaRegistry *m_registry = nullptr;
};

} // namespace meta
