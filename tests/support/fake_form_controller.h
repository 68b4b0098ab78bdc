#pragma once

#include "form/form_controller.h"
#include "meta/metadata/miravolt_form_meta.h"
#include "support/fake_record_controller.h"

#include <google/protobuf/message.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace testing_support {

// The controller a record form is tested over: a fake record controller that takes back
// every state dispatched for its key while it lives (and tells its subscribers), the form items of a
// description built from a form and an entity, and the collapsed groups read from the
// device preference store in force.
class FakeFormController final : public form::FormController {
public:
    // Over `message` shown by `form` under `key`; loaded at once unless `loaded` is false.
    static std::shared_ptr<FakeFormController> forObject(const miravolt_api::ObjectKey &key,
                                                         std::shared_ptr<const google::protobuf::Message> message,
                                                         const meta::MiravoltFormMeta &form, bool loaded = true);
    FakeFormController();
    ~FakeFormController() override;
    FakeFormController(const FakeFormController &) = delete;
    FakeFormController &operator=(const FakeFormController &) = delete;

    std::shared_ptr<meta::RecordController> recordController() const override { return records; }
    bool loaded() const override { return isLoaded; }
    std::shared_ptr<record::FormItemCollection> formItemCollection() const override { return items; }
    QCoro::Task<void> setPreferencesForExcludeCollapseGroups() override;
    std::optional<std::set<std::string>> hiddenGroups() const override { return hidden; }
    std::string formHiddenGroupsKey() const override;

    // Replaces the record (keeping the key) and tells the subscribers.
    void setRecord(meta::Record record);
    // Builds the form items again from the message, as a reload does, and tells the subscribers.
    void rebuildItems();

    std::shared_ptr<FakeRecordController> records;
    std::shared_ptr<record::FormItemCollection> items;
    bool isLoaded = true;
    std::optional<std::set<std::string>> hidden;
    int preferenceReads = 0;
    std::shared_ptr<const google::protobuf::Message> message;
    const meta::MiravoltFormMeta *form = nullptr;
    miravolt_api::ObjectKey key;
};

} // namespace testing_support
