#include "pages/object_page_dependencies.h"

#include "pages/page_record_controller.h"

#include "lists/object_list_page.h"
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

QCoro::Task<std::optional<LeaveAnswer>> askWithMessageDialog(QWidget *context, const LeaveQuestion &question)
{
    auto answer = std::make_shared<std::optional<LeaveAnswer>>();
    widgets::MessageDialogOptions options;
    for (const auto &[caption, choice] : question.buttons) {
        const LeaveAnswer chosen = choice;
        options.actions.emplace_back(QString::fromStdString(caption), [answer, chosen] { *answer = chosen; });
    }
    const QString message = QString::fromStdString(question.message);
    co_await widgets::displayOptions(context, message, std::move(options));
    co_return std::optional<LeaveAnswer>(*answer);
}

QCoro::Task<SaveOutcome> saveNotAvailable(QWidget *, PageRecordController &controller, std::optional<bool>)
{
    meta::consolePrint("saving " + meta::objectKeyString(controller.objectKey()) + " is not available here");
    co_return SaveOutcome{};
}

QCoro::Task<void> offlineLeave(QWidget *context, PageRecordController &controller)
{
    co_await widgets::handleChanges(context, controller);
}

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
        d.recordForm = [](PageRecordController &, const RecordFormArguments &arguments, QWidget *parent) {
            return standIn(QStringLiteral("Record form ") + QString::fromStdString(arguments.tabId.value_or("(primary)")),
                           parent);
        };
    if (!d.taskDrawer)
        d.taskDrawer = [](PageRecordController &, QWidget *parent) { return standIn(QStringLiteral("Tasks"), parent); };
    if (!d.recordWillPop)
        d.recordWillPop = [](PageRecordController &, ViewBuilder child, QWidget *parent) { return child(parent); };
    if (!d.valuationTransactions)
        d.valuationTransactions = [](PageRecordController &controller, QWidget *parent) -> QWidget * {
            query::ContextQuery::ContextOptions options;
            options.parameterObjectKey = controller.objectKey();
            query::ContextQuery transactions =
                query::ContextQuery::forContext("ValuationTransactionsForAsset", std::move(options));
            lists::ObjectListPageOptions page;
            page.refresh = true;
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
        d.offerEmailForNewAction = [](QWidget *, PageRecordController &, bool) -> QCoro::Task<void> { co_return; };
    if (!d.offerEmailForActionFromNewDefect)
        d.offerEmailForActionFromNewDefect = [](QWidget *, PageRecordController &, bool) -> QCoro::Task<void> {
            co_return;
        };
    if (!d.closePage)
        d.closePage = [](QWidget *context) { widgets::handleCloseNavigation(context); };
    return d;
}

ObjectPageDependencies &installed()
{
    static ObjectPageDependencies dependencies = withDefaults({});
    return dependencies;
}

} // namespace

const ObjectPageDependencies &ObjectPageDependencies::current()
{
    return installed();
}

void ObjectPageDependencies::install(ObjectPageDependencies dependencies)
{
    installed() = withDefaults(std::move(dependencies));
}

ScopedObjectPageDependencies::ScopedObjectPageDependencies(ObjectPageDependencies dependencies)
    : m_previous(ObjectPageDependencies::current())
{
    ObjectPageDependencies::install(std::move(dependencies));
}

ScopedObjectPageDependencies::~ScopedObjectPageDependencies()
{
    ObjectPageDependencies::install(std::move(m_previous));
}

} // namespace pages
