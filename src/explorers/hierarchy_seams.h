#pragma once

// The hierarchy store behind the seams of the libraries below the explorers: the forms'
// hierarchy store (form::setHierarchyStore), the record services' node look-up
// (record::installHierarchyNodeLookup), and the hierarchy members of the query layer's
// dependencies (query::QueryDependencies, query::ViewManagerDependencies), and the commands'
// hierarchy store (commands::CommandDependencies::hierarchyStore). The client
// installs them at start-up, after the rest of those dependency sets.

#include "form/display_fields.h"

#include <memory>

namespace explorers {

// The forms' view of the global store.
class FormHierarchyStore final : public form::HierarchyStore {
public:
    // HierarchyStore::load: the branch of `node` in the tree of `root`, purging.
    QCoro::Task<meta::Result<bool>> load(miravolt_api::ObjectKey root, miravolt_api::ObjectKey node) override;
    std::optional<miravolt_api::ObjectHeader> getNodeByKey(const miravolt_api::ObjectKey &node) const override;
    // HierarchyStore::refresh, not awaited.
    void refresh(const miravolt_api::ObjectKey &root, const miravolt_api::ObjectKey &branch) override;
    std::vector<miravolt_api::ObjectHeader> loadedHeaders(const miravolt_api::ObjectKey &root) const override;
};

// Installs the store behind every seam named above; the query layer's sets keep their other
// members.
void installHierarchyStoreSeams();

} // namespace explorers
