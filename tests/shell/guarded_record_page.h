#pragma once

// A record page for the close tests: its leave guard sees a working copy of asset 3 with one
// change (or none), or a disposed controller. The unsaved-changes question gets `answer`
// (dismissed by default); the guard closes its page through `close` when given.

#include "form/record_will_pop.h"
#include "meta/keys/record_key.h"
#include "meta/records/change.h"
#include "meta/values/record_value.h"
#include "meta/values/string_value.h"
#include "record/object_state.h"
#include "support/fake_record_controller.h"

#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace shell_testing {

struct GuardedPage {
    explicit GuardedPage(bool disposed, bool edited = true, std::function<void()> close = {})
    {
        miravolt_api::ObjectKey object;
        object.set_objecttype(miravolt_api::ObjectType_Asset);
        object.set_int32value(3);
        const meta::RecordKey key(meta::RecordType::Object, object);
        meta::ChangeMap pending;
        if (edited)
            pending.set("AssetDescription", meta::makeUpdate(std::make_shared<meta::StringValue>(std::string("x"))));
        meta::Record record(key, std::make_shared<const meta::RecordValue>(meta::RecordFieldMap{}, key.storageKey()),
                            meta::Revision(), pending);
        meta::RecordStateFields fields;
        fields.i = 4;
        controller = std::make_shared<testing_support::FakeRecordController>();
        controller->state = std::make_shared<record::ObjectRecordState>(fields, std::move(record));
        form::LeaveServices services;
        services.ask = [this](QWidget *) -> QCoro::Task<std::optional<form::LeaveDecision::Choice>> {
            ++asked;
            co_return answer;
        };
        services.offline = [] { return false; };
        if (close)
            services.close = [close](QWidget *) { close(); };
        page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        guard = new form::RecordWillPop(
            controller, [disposed] { return form::LeaveFacts{.disposed = disposed, .loaded = true}; }, new QWidget,
            services);
        layout->addWidget(guard);
    }

    int asked = 0;
    std::optional<form::LeaveDecision::Choice> answer;
    std::shared_ptr<testing_support::FakeRecordController> controller;
    QWidget *page;
    form::RecordWillPop *guard;
};

} // namespace shell_testing
