#pragma once

// The record form over the controller of an open record: the form's field states bind to the
// record controller (so every write is published through it and kept as the record's newest
// state), and the form items are those of the controller's last successful build.

#include "form/form_controller.h"
#include "record/record_controller.h"

#include <memory>

namespace form {

class RecordFormController final : public FormController {
public:
    explicit RecordFormController(record::RecordController::Ptr controller);
    static std::shared_ptr<RecordFormController> create(record::RecordController::Ptr controller)
    {
        return std::make_shared<RecordFormController>(std::move(controller));
    }

    const record::RecordController::Ptr &controller() const { return m_controller; }

    std::shared_ptr<meta::RecordController> recordController() const override { return m_controller; }
    // The key is an existing or a new item; the items come with the first build.
    bool loaded() const override { return m_controller->loaded(); }
    // The collection of the controller's last successful build; the same collection until
    // the next build, so the view state the form sets on it stays. Null before a build and
    // after a failed one.
    std::shared_ptr<record::FormItemCollection> formItemCollection() const override;
    QCoro::Task<void> setPreferencesForExcludeCollapseGroups() override;
    std::optional<std::set<std::string>> hiddenGroups() const override { return m_controller->hiddenGroups(); }
    std::string formHiddenGroupsKey() const override { return m_controller->formHiddenGroupsKey(); }
    std::optional<meta::Completion<>> refreshDone() const override { return m_controller->refreshDone(); }

private:
    record::RecordController::Ptr m_controller;
};

} // namespace form
