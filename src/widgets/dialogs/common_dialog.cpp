/*
 * Turns a result into a titled, coloured card and waits in a coroutine until that card closes.
 * Free functions choose the title, body, colour and icon, and DialogView calls them while it
 * builds its labels; displayCommonDialog wraps the view in a DialogPanel and pushes it on a
 * Navigator. Two function-local statics hold the state shared by all callers: the card now open,
 * and the error texts on show. showError consults the second before it goes through
 * displayCommonDialog, which replaces the card in the first. Neither has a lock, so calls belong
 * on the GUI thread.
 */
#include "widgets/dialogs/common_dialog.h"

#include "widgets/dialogs/dialog_panel.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/image_icon.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/navigation/navigator.h"
#include "widgets/buttons/icon_button.h"

#include "meta/results/err.h"
#include "meta/results/errors.h"
#include "meta/results/failure_queries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <map>

namespace widgets {

namespace {

// The open common dialog: its navigator and route, so that a second one closes exactly it.
struct OpenCommonDialog {
    // Both pointers turn null by themselves when Qt destroys the object, so a destroyed route
    // reads as no open dialog.
    QPointer<Navigator> navigator;
    QPointer<QWidget> route;
};

// One instance for the process, built on first use. The reference stays valid across a suspension,
// but by then its contents may describe a later dialog.
OpenCommonDialog &openDialog()
{
    static OpenCommonDialog open;
    return open;
}

// Keyed by display text, not by failure object: two separate failures that read the same share one
// entry.
std::map<std::string, int> &visibleDialogErrors()
{
    static std::map<std::string, int> visible;
    return visible;
}

// An invalid `color` leaves the label's palette alone; the body text relies on that to keep its
// inherited colour.
void styleLabel(QLabel *label, int pixelSize, int weight, const QColor &color)
{
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    if (color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
}

} // namespace

// Serves the title text and the panel's frame alike. A value outside the enum falls past the
// switch to an invalid QColor, which styleLabel and DialogPanel both take as no colour.
QColor dialogTypeColor(DialogType type)
{
    switch (type) {
    case DialogType::plain: return QColor::fromRgba(0xFF1A1A1A);
    case DialogType::info: return QColor::fromRgba(0xFF174BA5);
    case DialogType::danger: return QColor::fromRgba(0xFFA50000);
    case DialogType::warning: return QColor::fromRgba(0xFF883703);
    case DialogType::success: return QColor::fromRgba(0xFF005C30);
    }
    return {};
}

QString dialogTypeIcon(DialogType type)
{
    switch (type) {
    case DialogType::plain: return QString::fromUtf8("images/icons/default_alert_icon.png");
    case DialogType::info: return QString::fromUtf8("images/icons/info_alert_icon.png");
    case DialogType::danger: return QString::fromUtf8("images/icons/danger_alert_icon.png");
    case DialogType::warning: return QString::fromUtf8("images/icons/warning_alert_icon.png");
    case DialogType::success: return QString::fromUtf8("images/icons/success_alert_icon.png");
    }
    return {};
}

// The first matching query wins, and without a failure only the given title counts. A bad request
// returns the title untrimmed, even when empty; otherwise " Save " becomes "Save" and a title of
// blanks becomes "Something went wrong".
QString commonDialogTitle(const QString &title, const meta::FailurePtr &failure)
{
    if (failure) {
        if (meta::timedOut(*failure))
            return QString::fromUtf8("Request took too long");
        if (meta::serviceUnavailable(*failure))
            return QString::fromUtf8("Service Unavailable");
        if (meta::notFound(*failure))
            return QString::fromUtf8("Not found");
        if (meta::badRequest(*failure))
            return title;
    }
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8("Something went wrong") : trimmed;
}

QString commonDialogBody(const meta::FailurePtr &failure)
{
    if (!failure)
        return {};
    // The failure's display text: its message after the rewrite rules ("Server is not
    // available." for a refused connection), never the platform's raw socket text. A failure
    // with nothing to say shows an empty text rather than its bare error code.
    const std::string shown = meta::Errors::displayValue(*failure);
    // Both halves are needed: a failure whose real message happens to equal its code is still
    // shown, while one without a message, displayed as just its code, gives an empty body.
    if (shown == failure->errorCode() && failure->message().value_or(std::string()).empty())
        return {};
    return QString::fromStdString(shown);
}

DialogView::DialogView(const QString &title, const meta::FailurePtr &result, DialogType type, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QString::fromUtf8("dialogView"));
    const QColor color = dialogTypeColor(type);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(5);
    row->addWidget(new ImageIcon(dialogTypeIcon(type), 20, header));
    auto *titleLabel = new QLabel(commonDialogTitle(title, result), header);
    titleLabel->setObjectName(QString::fromUtf8("title"));
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titleLabel->setWordWrap(true);
    styleLabel(titleLabel, 18, 700, color);
    row->addWidget(titleLabel, 1);
    auto *close = new IconButton(materialIcon("close"), QColor(), QString::fromUtf8("Close"), {}, 20, header);
    close->setObjectName(QString::fromUtf8("close"));
    // The button is also the connection's context object, so the connection ends with it.
    QObject::connect(close, &QAbstractButton::clicked, close, [close] { handleCloseNavigation(close); });
    row->addWidget(close);
    column->addWidget(header);
    column->addSpacing(1 + 5);
    auto *body = new QLabel(commonDialogBody(result), this);
    body->setObjectName(QString::fromUtf8("body"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setWordWrap(true);
    // 35 lines the text up under the title: 10 of header margin, 20 of icon and 5 of row spacing.
    body->setContentsMargins(35, 0, 35, 0);
    styleLabel(body, 15, 400, QColor());
    column->addWidget(body);
}

// Finds the label by object name and uses it unchecked, so the name must match the one set in the
// constructor; the same holds for body().
QString DialogView::title() const
{
    return findChild<QLabel *>(QString::fromUtf8("title"))->text();
}

QString DialogView::body() const
{
    return findChild<QLabel *>(QString::fromUtf8("body"))->text();
}

// Turns false as soon as the panel is destroyed, even if the waiting coroutine has not yet cleared
// the record.
bool commonDialogOpen()
{
    return bool(openDialog().route);
}

// Title, result and options are taken by value so that they live in the coroutine frame during the
// wait. `context` is a plain pointer and is used only before it.
QCoro::Task<void> displayCommonDialog(QWidget *context, QString title, meta::FailurePtr result, DialogType type,
                                      CommonDialogOptions options)
{
    // Close exactly the open common dialog, wherever it stands, never the page under it.
    OpenCommonDialog &open = openDialog();
    // pop() removes whatever is on top, so it is used only when that is the old dialog. One
    // covered by another route, or whose navigator is gone, is deleted directly.
    if (open.route && open.navigator && open.navigator->topRoute() == open.route)
        open.navigator->pop();
    else if (open.route)
        open.route->deleteLater();

    Navigator *navigator = Navigator::of(context);
    auto *view = new DialogView(title, result, type);
    auto *panel = new DialogPanel(view, options.actions,
                                  {.contentPadding = QMargins(1, 1, 1, 1),
                                   .actionsPadding = QMargins(12, 12, 12, 12),
                                   .frame = dialogTypeColor(type),
                                   .radius = 8});
    panel->setObjectName(QString::fromUtf8("commonDialog"));
    panel->setProperty("dialogKind", QString::fromUtf8("common"));
    panel->setMinimumWidth(360);
    meta::Completion<> closed = navigator->push(panel, {.dialog = true, .barrierDismissible = options.barrierDismissible});
    // Recorded before the wait, so that a later call can find this panel and close it.
    open = OpenCommonDialog{navigator, panel};
    // Kept only to compare addresses; the panel may be destroyed by the time the wait ends, so it
    // must not be dereferenced there.
    const QWidget *shown = panel;
    co_await closed;
    // Closed by any means: no common dialog is open unless another one replaced this one.
    OpenCommonDialog &now = openDialog();
    // If dialog B replaced A, A's coroutine may resume after B was recorded. The route is then B,
    // not `shown`, and the record must stay.
    if (!now.route || now.route.data() == shown)
        now = OpenCommonDialog{};
}

QCoro::Task<void> showError(QWidget *context, meta::FailurePtr result, DialogActions actions, bool coalesce)
{
    const std::string text = result ? meta::Errors::displayValue(*result) : std::string();
    if (coalesce) {
        auto it = visibleDialogErrors().find(text);
        if (it != visibleDialogErrors().end()) {
            ++it->second;
            co_return;
        }
        visibleDialogErrors()[text] = 1;
    }
    // A null result or another kind of failure makes the cast null, and the dialog is shown; only
    // an Err with status cancelled skips it.
    const auto *err = dynamic_cast<const meta::Err *>(result.get());
    if (!(err && err->status() == meta::ErrStatusCode::cancelled)) {
        // Named: GCC destroys a temporary of an awaited expression twice, and the actions
        // hold functions.
        CommonDialogOptions options{.actions = std::move(actions), .barrierDismissible = true};
        QCoro::Task<void> shown = displayCommonDialog(context, QString::fromUtf8("An error has occurred"), result,
                                                      DialogType::danger, std::move(options));
        co_await std::move(shown);
    }
    // Also reached for a cancelled Err, whose text would otherwise stay registered and silence
    // later errors that read the same.
    visibleDialogErrors().erase(text);
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle, so the presenter returns while the dialog is still open.
void installErrorDialog()
{
    setErrorPresenter([](QWidget *context, const meta::FailurePtr &error, const DialogActions &actions, bool coalesce) {
        showError(context, error, actions, coalesce);
    });
}

} // namespace widgets

#include "moc_common_dialog.cpp"
