/*
 * Takes ownership of the loaded forms, skips null entries and keeps an index from id to position.
 */
#include "meta/metadata/miravolt_form_meta_registry.h"

namespace meta {

MiravoltFormMetaRegistry::MiravoltFormMetaRegistry(const MiravoltObjectMetaRegistry *objects,
                                                   std::vector<std::unique_ptr<MiravoltFormMeta>> forms)
    : m_objects(objects)
{
    for (auto &form : forms) {
        if (!form)
            continue;
        form->m_registry = this;
        // The current size is the slot a new id would take; a known id keeps its old one. Ids p,
        // q, p give p=0 and q=1, and the third form destroys and replaces the first.
        const auto [it, added] = m_index.try_emplace(form->formId(), m_forms.size());
        if (added)
            m_forms.push_back(std::move(form));
        else
            m_forms[it->second] = std::move(form);
    }
}

const MiravoltFormMeta *MiravoltFormMetaRegistry::find(const std::string &formId) const
{
    const auto it = m_index.find(formId);
    return it == m_index.end() ? nullptr : m_forms[it->second].get();
}

std::vector<std::string> MiravoltFormMetaRegistry::formIds() const
{
    std::vector<std::string> ids;
    for (const auto &form : m_forms)
        ids.push_back(form->formId());
    return ids;
}

} // namespace meta
