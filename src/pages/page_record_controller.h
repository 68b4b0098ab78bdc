#pragma once

// The object page's record controller: the full record controller behind the page's
// interface, and the place on screen it works in, whose operations go through the page's
// routes (open another object, close the page's tab, ask with the message dialog).

#include "pages/object_page_dependencies.h"

#include "record/controller_seams.h"
#include "record/record_controller.h"

#include <QPointer>

namespace pages {

class PageUiContext final : public record::UiContext {
    Q_OBJECT
public:
    // A child of `page`, so that what the page provides is found from it.
    explicit PageUiContext(QWidget *page);

    void showObject(const std::string &title, const meta::RecordKey &key, bool replace) override;
    // The page's own close after a save gave its record a server key: the dialog or page on
    // top, else its desktop tab (brought to the front first); the leave guard does not ask about
    // the changes that save has just committed.
    void closeCurrentTab() override;
    QCoro::Task<void> displayOptions(std::string message, std::vector<DialogAction> actions = {},
                                     bool barrierDismissible = true) override;

private:
    QPointer<QWidget> m_page;
};

class RecordControllerAdapter final : public PageRecordController {
public:
    explicit RecordControllerAdapter(record::RecordController::Ptr controller);
    ~RecordControllerAdapter() override;

    // The controller of `key` in `context`: its model an object record model with the page's
    // initial-source loader.
    static std::unique_ptr<RecordControllerAdapter> create(record::UiContext *context, const meta::RecordKey &key,
                                                           InitialSourceLoader initialSource,
                                                           std::function<void()> onCleared);

    const record::RecordController::Ptr &recordController() const { return m_controller; }

    meta::RecordStatePtr currentState() const override { return m_controller->currentState(); }
    meta::RecordModel *model() const override { return m_controller->model(); }
    std::optional<std::vector<meta::FormFieldData>> formItems() const override { return m_controller->formItems(); }
    void markAsDirty(const meta::Field &field, bool dirty) override { m_controller->markAsDirty(field, dirty); }
    bool hasRunningJob() const override { return m_controller->hasRunningJob(); }
    void refresh() override { m_controller->refresh(); }
    int subscribe(std::function<void()> listener) override { return m_controller->subscribe(std::move(listener)); }
    void unsubscribe(int subscription) override { m_controller->unsubscribe(subscription); }
    void publish(meta::RecordStatePtr state) override { m_controller->publish(std::move(state)); }

    bool loaded() const override { return m_controller->loaded(); }
    miravolt_api::ObjectKey objectKey() const override { return m_controller->objectKey(); }
    bool disposed() const override { return m_controller->disposed(); }
    void dispose() override { m_controller->dispose(); }

private:
    record::RecordController::Ptr m_controller;
};

} // namespace pages
