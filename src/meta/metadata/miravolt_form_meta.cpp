/*
 * Decodes a form document into a shared, constant top item and builds a new tree from it on each
 * request. A freshly loaded form has a null registry pointer until a registry's constructor sets
 * it, and the tree builder is handed that pointer as it stands, null included.
 */
#include "meta/metadata/miravolt_form_meta.h"

#include "meta/metadata/form_tree_builder.h"
#include "meta/metadata/load_meta.h"
#include "meta/metadata/miravolt_form_meta_registry.h"

namespace meta {

MiravoltFormMeta::MiravoltFormMeta(std::string formId, std::shared_ptr<const FormMetaData> top)
    : m_formId(std::move(formId)), m_top(std::move(top))
{
}

QString MiravoltFormMeta::assetPath(const std::string &formId)
{
    // Only the path is lowered: "Asset_View" reads lib/meta/forms/asset_view.yaml, but a registry
    // finds the form only under "Asset_View".
    return QStringLiteral("lib/meta/forms/") + QString::fromStdString(formId).toLower() + QStringLiteral(".yaml");
}

QCoro::Task<std::unique_ptr<MiravoltFormMeta>> MiravoltFormMeta::load(std::string formId, AssetBundle bundle)
{
    const nlohmann::ordered_json document = co_await loadMeta(bundle, assetPath(formId));
    co_return formMetaFromDocument(std::move(formId), document);
}

std::unique_ptr<MiravoltFormMeta> formMetaFromDocument(std::string formId, const nlohmann::ordered_json &document)
{
    return std::make_unique<MiravoltFormMeta>(std::move(formId), decodeFormMeta(document));
}

const MiravoltObjectMetaRegistry *MiravoltFormMeta::objectRegistry() const
{
    return m_registry ? m_registry->objects() : nullptr;
}

std::shared_ptr<const FormTreeNode> MiravoltFormMeta::tree() const
{
    return FormTreeBuilder(m_registry).build(*this, nullptr);
}

std::shared_ptr<const FormTreeNode> MiravoltFormMeta::treeWithParent(const std::shared_ptr<const FormTreeGroup> &parent) const
{
    return FormTreeBuilder(m_registry).build(*this, parent);
}

} // namespace meta
