#include "widgets/dialogs/dialog_launchers.h"

#include "widgets/dialogs/dialog_panel.h"
#include "widgets/dialogs/responsive_dialog_view.h"
#include "widgets/navigation/navigator.h"

#include <QLabel>

#include <utility>

namespace widgets {

namespace {

// Starts with every slot empty, so each use tests its slot before the call.
FeatureDialogFactories &factories()
{
    static FeatureDialogFactories f;
    return f;
}

// What a launcher shows while the subsystem that owns its dialog has not installed it.
QWidget *unavailable(const QString &what)
{
    auto *label = new QLabel(what + QString::fromUtf8(" is not available in this build."));
    label->setObjectName(QString::fromUtf8("unavailableDialog"));
    return new DialogPanel(label, {});
}

QCoro::Task<void> pushDialog(QWidget *context, QWidget *dialog)
{
    co_await Navigator::of(context)->push(dialog, {.dialog = true, .barrierDismissible = true});
}

} // namespace

FeatureDialogFactories setFeatureDialogFactories(FeatureDialogFactories f)
{
    // Swaps the whole table: slots left unset in `f` become empty rather than keeping their former
    // factory. Passing the returned table back restores the earlier state.
    return std::exchange(factories(), std::move(f));
}

QWidget *makeReportViewer(const QString &token, const QString &url)
{
    return factories().reportViewer ? factories().reportViewer(token, url) : unavailable("The report viewer");
}

QCoro::Task<void> showTransactionDateDialog(QWidget *context, TransactionDateDialogArgs args)
{
    QWidget *dialog = factories().transactionDate ? factories().transactionDate(args) : unavailable("The transaction date");
    // A responsive dialog is a dialog box in workstation mode and a page otherwise.
    if (auto *view = qobject_cast<ResponsiveDialogView *>(dialog)) {
        co_await showResponsiveDialog(context, view, true);
        co_return;
    }
    co_await pushDialog(context, dialog);
}

QCoro::Task<void> showCompletionDialog(QWidget *context, CompletionDialogArgs args)
{
    QWidget *dialog = factories().completion ? factories().completion(args) : unavailable("The completion dialog");
    co_await pushDialog(context, dialog);
}

QCoro::Task<void> showEmailEditorDialog(QWidget *context, EmailEditorArgs args)
{
    if (!factories().emailEditor) {
        co_await pushDialog(context, unavailable("The e-mail editor"));
        // No editor exists here to report back, so the launcher itself answers with nothing once
        // the notice has closed.
        if (args.onClose)
            args.onClose(std::nullopt);
        co_return;
    }
    QWidget *dialog = factories().emailEditor(args);
    if (auto *view = qobject_cast<ResponsiveDialogView *>(dialog)) {
        co_await showResponsiveDialog(context, view, false);
        co_return;
    }
    co_await pushDialog(context, dialog);
}

QCoro::Task<void> openReportViewerInDialog(QWidget *context, std::optional<miravolt_api::ReportDataResult> result)
{
    const QWidget *window = context ? context->window() : nullptr;
    // A null context falls back to 1280 by 800, which gives a viewer of 768 by 696 (60 % and 87 %,
    // cut to whole pixels).
    const QSize area = window ? window->size() : QSize(1280, 800);
    const QString token = result ? QString::fromStdString(result->pbiembededtoken()) : QString();
    const QString url = result ? QString::fromStdString(result->pbiembededurl()) : QString();
    // Without a factory the body is a label with the bare address, empty when there is no result.
    QWidget *viewer = factories().reportViewer ? factories().reportViewer(token, url) : new QLabel(url);
    viewer->setObjectName(QString::fromUtf8("reportViewer"));
    viewer->setFixedSize(int(area.width() * 0.6), int(area.height() * 0.87));
    auto *view = new ResponsiveDialogView(viewer, {.title = result ? QString::fromStdString(result->reportname()) : QString(),
                                                   .buttonsInDialog = false,
                                                   .dialogWidth = int(area.width() * 0.6)});
    co_await showResponsiveDialog(context, view, false, true);
}

} // namespace widgets
