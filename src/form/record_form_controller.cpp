#include "form/record_form_controller.h"

#include <stdexcept>

namespace form {

RecordFormController::RecordFormController(record::RecordController::Ptr controller)
    : m_controller(std::move(controller))
{
    if (!m_controller)
        throw std::invalid_argument("a record form needs a record controller");
}

std::shared_ptr<record::FormItemCollection> RecordFormController::formItemCollection() const
{
    const auto &built = m_controller->buildResult();
    if (!built || built->isFailure() || !built->value())
        return nullptr;
    // The description's copy shares its collection, so the pointer stays valid after the
    // controller has moved on to a newer build.
    auto description = std::make_shared<const record::RecordFormDescription>(*built->value());
    record::FormItemCollection *collection = &description->formItems();
    return std::shared_ptr<record::FormItemCollection>(std::move(description), collection);
}

QCoro::Task<void> RecordFormController::setPreferencesForExcludeCollapseGroups()
{
    // The controller outlives the read even if this adapter is dropped meanwhile.
    const record::RecordController::Ptr controller = m_controller;
    co_await controller->setPreferencesForExcludeCollapseGroups();
}

} // namespace form
