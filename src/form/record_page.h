#pragma once

// The page of a command form: it makes and owns the record controller of its record, shows
// the record form inside the record scaffold and, in a dialog, a bar with "Cancel" and
// "Save" or "Complete". It gives the views below it a page selection of its own. Also the
// view that waits for a controller to load before building its content.

#include "form/record_form_state.h"
#include "form/save_record_button.h"

#include "record/record_controller.h"
#include "widgets/buttons/buttons_bar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace form {

class PageSelection;
class RecordForm;
class RecordScaffold;

// Shows an empty container until the controller is loaded, then the builder's view; over an
// existing or a new key at once. A controller disposed first leaves the container empty.
class OnRecordControllerLoaded final : public QWidget {
    Q_OBJECT
public:
    OnRecordControllerLoaded(record::RecordController::Ptr controller, std::function<QWidget *(QWidget *parent)> builder,
                             QWidget *parent = nullptr);

    // The builder's view; null until the controller has loaded.
    QWidget *view() const { return m_view; }

private:
    QCoro::Task<void> waitAndBuild(record::RecordController::Ptr controller);
    void build();

    std::function<QWidget *(QWidget *parent)> m_builder;
    QPointer<QWidget> m_view;
};

// The bar of a command page in a dialog: "Cancel" and the save button labelled and enabled
// by the page rules, following the controller.
class RecordPageButtonBar final : public QWidget {
    Q_OBJECT
public:
    RecordPageButtonBar(record::RecordController::Ptr controller, SaveAction save, QWidget *parent = nullptr);
    ~RecordPageButtonBar() override;

    widgets::ButtonsBar *bar() const { return m_bar; }

private:
    void update();

    record::RecordController::Ptr m_controller;
    SaveAction m_save;
    std::optional<std::pair<std::string, bool>> m_builtFor;
    QPointer<widgets::ButtonsBar> m_bar;
    int m_subscription = -1;
};

struct RecordPageOptions {
    std::function<QWidget *(QWidget *parent)> title;
    meta::RecordKey recordKey{meta::RecordType::Object, miravolt_api::ObjectKey()};
    std::optional<record::RecordServiceWrapper> service;
    SaveAction save;
    bool restored = false;
    // The page's own bottom bar for the controller.
    std::function<QWidget *(record::RecordController::Ptr controller, QWidget *parent)> buttonBar;
    // The page is shown in a dialog.
    bool inDialog = false;
    // The record form's session facts and header look-up (tests).
    RecordFormState::Services formServices;
};

class RecordPage final : public QWidget {
    Q_OBJECT
public:
    explicit RecordPage(RecordPageOptions options, QWidget *parent = nullptr);
    ~RecordPage() override;

    const record::RecordController::Ptr &controller() const { return m_controller; }
    PageSelection &selection() const { return *m_selection; }
    RecordScaffold *scaffold() const { return m_scaffold; }
    RecordForm *form() const { return m_form; }
    bool dialogShowing() const { return m_dialogShowing; }

private:
    RecordPageOptions m_options;
    bool m_dialogShowing;
    std::unique_ptr<PageSelection> m_selection;
    record::UiContext *m_context;
    record::RecordController::Ptr m_controller;
    QPointer<RecordScaffold> m_scaffold;
    QPointer<RecordForm> m_form;
};

} // namespace form
