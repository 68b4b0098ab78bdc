#include "pages/object_page_dependencies.h"

#include "form/shared_field_filter.h"

#include "pages/page_record_controller.h"

#include "form/record_form.h"
#include "form/record_form_controller.h"
#include "form/record_task_drawer.h"
#include "form/record_will_pop.h"
#include "lists/object_list_page.h"
#include "pages/email_offers.h"

#include "miravolt_software/api_v4/standard_objects.pb.h"
#include "meta/keys/object_key.h"
#include "meta/log/console.h"
#include "record/offline_data.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/dialogs/unsaved_changes.h"
#include "widgets/navigation/close_navigation.h"

#include <QLabel>

namespace pages {

namespace {

QWidget *standIn(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("standIn"));
    return label;
}

// Each button writes its own answer into a shared optional that is read once the dialog has ended.
// When no button was pressed it is still empty, and the caller gets none.
QCoro::Task<std::optional<LeaveAnswer>> askWithMessageDialog(QWidget *context, const LeaveQuestion &question)
{
    // The button callbacks hold their own reference, so the storage lives as long as the last of
    // them.
    auto answer = std::make_shared<std::optional<LeaveAnswer>>();
    widgets::MessageDialogOptions options;
    for (const auto &[caption, choice] : question.buttons) {
        // The callback runs long after this loop step, so it needs the answer by value.
        const LeaveAnswer chosen = choice;
        options.actions.emplace_back(QString::fromStdString(caption), [answer, chosen] { *answer = chosen; });
    }
    const QString message = QString::fromStdString(question.message);
    co_await widgets::displayOptions(context, message, std::move(options));
    co_return std::optional<LeaveAnswer>(*answer);
}

// The full record controller behind the page's; null for another controller (tests).
record::RecordController::Ptr fullController(PageRecordController &controller)
{
    const auto *adapter = dynamic_cast<RecordControllerAdapter *>(&controller);
    return adapter ? adapter->recordController() : nullptr;
}

// `child` inside the record's leave guard.
QWidget *guarded(PageRecordController &controller, const record::RecordController::Ptr &full, ViewBuilder child,
                 QWidget *parent)
{
    // The facts are read afresh on each call, through a plain pointer that owns nothing, so the
    // controller has to outlive the guard.
    PageRecordController *page = &controller;
    return new form::RecordWillPop(
        full, [page] { return form::LeaveFacts{page->disposed(), page->loaded()}; }, child, {}, parent);
}

// The outcome has `saved` and `reopened` both false, so the caller sees a save that did not
// happen; the console line is the sole trace.
QCoro::Task<SaveOutcome> saveNotAvailable(QWidget *, PageRecordController &controller, std::optional<bool>)
{
    meta::consolePrint("saving " + meta::objectKeyString(controller.objectKey()) + " is not available here");
    co_return SaveOutcome{};
}

// The controller is a reference used across the await, so the caller keeps it alive until the task
// ends.
QCoro::Task<void> offlineLeave(QWidget *context, PageRecordController &controller)
{
    co_await widgets::handleChanges(context, controller);
}

// Fills empty members only, so what the installer gave is never replaced. A set that is already
// filled comes back unchanged, which lets a saved copy of `current()` be installed again.
ObjectPageDependencies withDefaults(ObjectPageDependencies d)
{
    if (!d.makeController)
        d.makeController = [](record::UiContext *context, const meta::RecordKey &key, InitialSourceLoader initialSource,
                              std::function<void()> onCleared) -> std::unique_ptr<PageRecordController> {
            return RecordControllerAdapter::create(context, key, std::move(initialSource), std::move(onCleared));
        };
    if (!d.submit)
        d.submit = saveNotAvailable;
    if (!d.recordForm)
        d.recordForm = [](PageRecordController &controller, const RecordFormArguments &arguments,
                          QWidget *parent) -> QWidget * {
            const record::RecordController::Ptr full = fullController(controller);
            // The label names the tab: the id "costs" gives "Record form costs", and no id gives
            // "Record form (primary)".
            if (!full)
                return standIn(QStringLiteral("Record form ") +
                                   QString::fromStdString(arguments.tabId.value_or("(primary)")),
                               parent);
            form::RecordFormInputs inputs;
            inputs.tabID = arguments.tabId;
            inputs.isPreviewDialog = arguments.isPreviewDialog;
            // The cast gives null for no message as well as for one of another type; either way
            // `formConfig` keeps its initial value.
            if (const auto *config = dynamic_cast<const miravolt_api::FormConfig *>(arguments.formConfig.get()))
                inputs.formConfig = *config;
            const std::shared_ptr<form::SharedFieldFilter> shared = arguments.sharedFieldFilter;
            // A shared filter wins over the fixed names even when it has no entries. With neither,
            // the input is left as it was made.
            if (shared) {
                inputs.filteredFormFieldsMap = shared->entries();
            } else if (!arguments.filteredFormFieldsMap.empty()) {
                QList<QVariantMap> fields;
                // Each name becomes a map with one entry: A and B give [{caption: A}, {caption:
                // B}].
                for (const std::string &name : arguments.filteredFormFieldsMap)
                    fields.append(QVariantMap{{QStringLiteral("caption"), QString::fromStdString(name)}});
                inputs.filteredFormFieldsMap = fields;
            }
            const std::function<void()> requestRebuild = arguments.requestRebuild;
            // The guard calls this builder, so it takes all it needs by value instead of referring
            // to locals that end with this function. Holding `shared` keeps the filter alive as
            // long as the builder.
            return guarded(controller, full, [full, inputs, requestRebuild, shared](QWidget *guardParent) -> QWidget * {
                auto *form = new form::RecordForm(form::RecordFormController::create(full), inputs, requestRebuild, {},
                                                  guardParent);
                // The opener's filter changes in place: the form applies each new one.
                if (shared)
                    QObject::connect(shared.get(), &form::SharedFieldFilter::changed, form, [form, filter = shared.get()] {
                        // `filter` is a raw pointer to the sender itself, so it is valid whenever
                        // the signal arrives, and the connection keeps no reference that would
                        // prolong the filter's life. The form is the context object: Qt drops the
                        // connection when the form is destroyed.
                        form->state().setFilteredFormFieldsMap(filter->entries());
                    });
                return form;
            }, parent);
        };
    if (!d.taskDrawer)
        d.taskDrawer = [](PageRecordController &controller, QWidget *parent) -> QWidget * {
            if (const record::RecordController::Ptr full = fullController(controller))
                return new form::RecordTaskDrawer(full, false, parent);
            return standIn(QStringLiteral("Tasks"), parent);
        };
    if (!d.recordWillPop)
        d.recordWillPop = [](PageRecordController &controller, ViewBuilder child, QWidget *parent) -> QWidget * {
            if (const record::RecordController::Ptr full = fullController(controller))
                return guarded(controller, full, std::move(child), parent);
            return child(parent);
        };
    if (!d.valuationTransactions)
        d.valuationTransactions = [](PageRecordController &controller, QWidget *parent) -> QWidget * {
            query::ContextQuery::ContextOptions options;
            // The key is copied now, so a list already built does not follow a later change of the
            // controller's key.
            options.parameterObjectKey = controller.objectKey();
            query::ContextQuery transactions =
                query::ContextQuery::forContext("ValuationTransactionsForAsset", std::move(options));
            lists::ObjectListPageOptions page;
            page.refresh = true;
            // Has to be read before `transactions` is moved into the page below.
            page.userViewContext = transactions.context();
            page.buildSimpleListView = true;
            return new lists::ObjectListPage(std::move(transactions), "Asset Transactions", std::move(page), parent);
        };
    if (!d.ask)
        d.ask = askWithMessageDialog;
    if (!d.offlineLeave)
        d.offlineLeave = offlineLeave;
    if (!d.offline)
        d.offline = [] { return record::offlineModeActive(); };
    if (!d.offerEmailForNewAction)
        d.offerEmailForNewAction = [](QWidget *context, PageRecordController &controller,
                                      bool isNewAction) -> QCoro::Task<void> {
            // Passes on the new-action flag and leaves the new-defect flag false; the next default
            // does the reverse, so each offer sees only its own flag.
            return sendEmailForNewAction(EmailOfferPage{context, controller.objectKey(), isNewAction, false});
        };
    if (!d.offerEmailForActionFromNewDefect)
        d.offerEmailForActionFromNewDefect = [](QWidget *context, PageRecordController &controller,
                                                bool fromNewDefect) -> QCoro::Task<void> {
            return sendEmailWhenActionIsCreatedFromNewDefect(
                EmailOfferPage{context, controller.objectKey(), false, fromNewDefect});
        };
    if (!d.closePage)
        d.closePage = [](QWidget *context) { widgets::handleCloseNavigation(context); };
    return d;
}

// Built on the first call, so it does not depend on the order in which static objects of other
// files are made, and it starts with the defaults.
ObjectPageDependencies &installedObjectPageDependencies()
{
    static ObjectPageDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const ObjectPageDependencies &ObjectPageDependencies::current()
{
    return installedObjectPageDependencies();
}

// Assigns into the same object: a reference from `current` stays valid but shows the new members,
// so a function needed beyond an `install` must be copied first.
void ObjectPageDependencies::install(ObjectPageDependencies dependencies)
{
    installedObjectPageDependencies() = withDefaults(std::move(dependencies));
}

// The copy is taken in the initialiser, before `install` overwrites the set.
ScopedObjectPageDependencies::ScopedObjectPageDependencies(ObjectPageDependencies dependencies)
    : m_previous(ObjectPageDependencies::current())
{
    ObjectPageDependencies::install(std::move(dependencies));
}

// Puts the whole saved set back, which also undoes an `install` made directly within the scope.
ScopedObjectPageDependencies::~ScopedObjectPageDependencies()
{
    ObjectPageDependencies::install(std::move(m_previous));
}

} // namespace pages
