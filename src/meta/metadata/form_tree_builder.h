#pragma once

#include "meta/metadata/form_tree_group.h"

#include <memory>
#include <string>
#include <vector>

namespace meta {

class MiravoltFormMeta;
class MiravoltFormMetaRegistry;

// Expands a form's metadata into a tree (see MiravoltFormMeta::tree). References are
// resolved through the form's registry and expanded in place; a reference to a form that
// is already being expanded further up becomes a placeholder instead of recursing.
class FormTreeBuilder {
public:
    explicit FormTreeBuilder(const MiravoltFormMetaRegistry *registry) : m_registry(registry) {}

    // The form's top node, below `parent` when one is given.
    std::shared_ptr<const FormTreeNode> build(const MiravoltFormMeta &form,
                                              const std::shared_ptr<const FormTreeGroup> &parent);

private:
    const MiravoltFormMetaRegistry *m_registry;
    std::vector<std::string> m_expanding; // ids of the forms being expanded, outermost first
};

} // namespace meta
