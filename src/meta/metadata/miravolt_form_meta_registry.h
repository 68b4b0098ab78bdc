#pragma once

#include "meta/metadata/miravolt_form_meta.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace meta {

class MiravoltObjectMetaRegistry;

// The loaded forms by id, in load order, and the object registry their fields resolve
// against. Owns the forms and sets their back references; it never moves once built.
class MiravoltFormMetaRegistry {
public:
    // A later form with an id already present replaces the earlier one (in its place).
    MiravoltFormMetaRegistry(const MiravoltObjectMetaRegistry *objects,
                             std::vector<std::unique_ptr<MiravoltFormMeta>> forms);
    MiravoltFormMetaRegistry(const MiravoltFormMetaRegistry &) = delete;
    MiravoltFormMetaRegistry &operator=(const MiravoltFormMetaRegistry &) = delete;

    const MiravoltObjectMetaRegistry *objects() const { return m_objects; }
    // The form with this id (exactly as loaded); none when it was not loaded.
    const MiravoltFormMeta *find(const std::string &formId) const;
    // The ids in load order.
    std::vector<std::string> formIds() const;

private:
    const MiravoltObjectMetaRegistry *m_objects;
    std::vector<std::unique_ptr<MiravoltFormMeta>> m_forms;
    std::unordered_map<std::string, std::size_t> m_index;
};

} // namespace meta
