/*
 * Lets the user pick an object from a list inside a layer over the window and hands back the
 * choice. A pick in the list only updates the current item and remakes the buttons; a button press
 * goes through makeSelection() to deliver(), which reports one result and ignores later ones.
 * showObjectSelector() builds the layer and its content, waits until the dialog has finished and
 * returns the result. Escape, the cross, a press beside the box and closing all lead to the same
 * cancelled result.
 */
#include "lists/object_selector.h"

#include "lists/filtered_search_text_input_view.h"
#include "lists/selection_controller.h"
#include "meta/keys/object_key.h"
#include "shell/start_up.h"
#include "shell/views/device_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/message_dialog.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace lists {

namespace {

// One scale for the whole program, 1.0 until it is set. It is returned by reference so that the
// getter and the setter below share the one variable.
double &textScaleSetting()
{
    static double scale = 1.0;
    return scale;
}

widgets::ButtonType buttonTypeOf(SelectorButtonKind kind)
{
    switch (kind) {
    case SelectorButtonKind::Primary:
        return widgets::ButtonType::primary;
    case SelectorButtonKind::Secondary:
        return widgets::ButtonType::secondary;
    case SelectorButtonKind::Tertiary:
        return widgets::ButtonType::tertiary;
    }
    // Reached only for a value outside the enumeration; such a button is treated as primary.
    return widgets::ButtonType::primary;
}

// Gives the object key only if the item holds exactly that type. canConvert() alone would also
// accept another type with a registered conversion, so the types are compared as well. Other
// items, and an invalid one, give nullopt.
std::optional<miravolt_api::ObjectKey> keyOf(const QVariant &item)
{
    if (item.canConvert<miravolt_api::ObjectKey>() && item.metaType() == QMetaType::fromType<miravolt_api::ObjectKey>())
        return item.value<miravolt_api::ObjectKey>();
    return std::nullopt;
}

const char *const attributeSetWarning = "Changing the Attribute Set will significantly impact on the information held "
                                        "for this type!\n\nAre you sure you want to continue?";

} // namespace

// Makes a coloured bar with an empty horizontal layout for the caller to fill. Callers cast the
// layout back to QHBoxLayout, so its type must not change without them.
QWidget *primaryTitleBar(const QString &objectName, int height, QWidget *owner)
{
    auto *bar = new QWidget(owner);
    bar->setObjectName(objectName);
    bar->setFixedHeight(height);
    // Without this Qt does not paint a plain child widget's Window colour, and the palette set
    // below would not show.
    bar->setAutoFillBackground(true);
    const widgets::ThemeData theme = widgets::MiravoltTheme::of(owner).theme();
    // The theme's own primary colour comes first, then the one of its colour scheme, then a fixed
    // blue if neither is valid.
    QColor primary = theme.primaryColor.isValid() ? theme.primaryColor : theme.colorScheme.primary;
    if (!primary.isValid())
        primary = QColor::fromRgba(0xFF1976D2);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, primary);
    palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 8, 0);
    return bar;
}

double clientTextScale()
{
    return textScaleSetting();
}

void setClientTextScale(double scale)
{
    textScaleSetting() = scale;
}

void RefreshNotifier::increment()
{
    ++m_value;
    Q_EMIT changed(m_value);
}

// Signals on every call, even when the value is the same as before; the receiver decides whether
// anything has changed.
void CompleteSelectionNotifier::set(QVariant value)
{
    m_value = std::move(value);
    Q_EMIT changed();
}

// Builds the selector from top to bottom: an optional title bar, the search box if there is a
// filter controller, the list, and then either the caller's action bar or the selector's own
// buttons. It ends by listening for a choice completed from outside.
ObjectSelectorContent::ObjectSelectorContent(ObjectSelectorOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_complete(m_options.completeSelectionNotifier),
      m_refresh(m_options.refreshNotifier)
{
    setObjectName(QStringLiteral("ObjectSelectorContent"));
    // The selector owns the notifiers it is given.
    if (m_complete)
        m_complete->setParent(this);
    if (m_refresh)
        m_refresh->setParent(this);
    m_dialogForm =
        selectorUsesDialogForm(m_options.isSelectorDialog, shell::DeviceScaffold::forWorkstation(), m_options.host);
    // Without a selected item m_current stays invalid, which keeps the buttons other than "Cancel"
    // disabled until something is picked.
    if (m_options.selectedItem)
        m_current = QVariant::fromValue(*m_options.selectedItem);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_options.title) {
        m_titleBar = primaryTitleBar(QStringLiteral("selectorTitleBar"), 48, this);
        auto *bar = static_cast<QHBoxLayout *>(m_titleBar->layout());
        auto *title = new QLabel(*m_options.title, m_titleBar);
        title->setObjectName(QStringLiteral("selectorTitle"));
        QFont font = title->font();
        font.setPixelSize(18);
        font.setWeight(QFont::Medium);
        title->setFont(font);
        bar->addWidget(title, 1);
        // The button appears only for a searchable list that also has a notifier to carry the
        // request.
        if (m_options.filteredListController && m_refresh) {
            auto *refresh = new widgets::IconButton(widgets::materialIcon(QStringLiteral("refresh")), Qt::white,
                                                    QStringLiteral("Refresh"), [this] {
                                                        if (m_refresh)
                                                            m_refresh->increment();
                                                    });
            refresh->setObjectName(QStringLiteral("selectorRefresh"));
            bar->addWidget(refresh);
        }
        // The desktop: no leading button, and a cross that cancels.
        auto *close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("clear")), Qt::white,
                                              QStringLiteral("Close"), [this] { cancel(); });
        close->setObjectName(QStringLiteral("selectorClose"));
        bar->addWidget(close);
        layout->addWidget(m_titleBar);
    }
    if (m_options.filteredListController)
        layout->addWidget(new FilteredSearchTextInputView(m_options.filteredListController, 1, std::nullopt, std::nullopt, this));
    QPointer<ObjectSelectorContent> self(this);
    // The list gets a callback that does nothing once the selector is gone, because the list may
    // keep it for longer. Without a builder an empty widget takes up the space.
    m_list = m_options.buildList ? m_options.buildList(
                                       [self](QVariant item) {
                                           if (self)
                                               self->select(std::move(item));
                                       },
                                       this)
                                 : new QWidget(this);
    if (m_list)
        layout->addWidget(m_list, 1);
    // A caller's action bar takes the place of the selector's own buttons entirely;
    // rebuildButtons() then finds no bar and returns.
    if (m_options.actionBar) {
        m_options.actionBar->setParent(this);
        layout->addWidget(m_options.actionBar);
    } else {
        m_buttonBar = new QWidget(this);
        m_buttonBar->setObjectName(QStringLiteral("selectorButtons"));
        auto *buttons = new QHBoxLayout(m_buttonBar);
        buttons->setContentsMargins(8, 8, 8, 8);
        buttons->addStretch(1);
        layout->addWidget(m_buttonBar);
        // The first set of buttons is made after the preselected item is known, so a selector
        // opened with one starts with its buttons enabled.
        rebuildButtons();
    }
    if (m_complete)
        connect(m_complete, &CompleteSelectionNotifier::changed, this, [this] {
            // A choice completed elsewhere ends the selector at once, as if "Select" had been
            // used. An invalid value, or the item that is already current, is ignored.
            const QVariant item = m_complete->value();
            if (!item.isValid() || item == m_current)
                return;
            // Two keys can stand for the same item without being equal as variants, so they are
            // compared as keys too.
            if (const auto key = keyOf(item), current = keyOf(m_current);
                key && current && sameSelectionItem(*key, *current))
                return;
            m_current = item;
            deliver(SelectionMade<QVariant>{item, QStringLiteral("Select")});
        });
}

ObjectSelectorContent::~ObjectSelectorContent() = default;

// The size depends on the screen's orientation, where a square counts as landscape, and on the
// text scale. With no screen at all 1280 by 800 is assumed, which is landscape.
QSizeF ObjectSelectorContent::boxSize() const
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize(1280, 800);
    return selectorDialogSize(available.width() >= available.height(), clientTextScale());
}

// Only notes the pick; nothing is reported until a button is pressed. The buttons must be remade
// because their captions, state and handlers depend on the current item.
void ObjectSelectorContent::select(QVariant item)
{
    m_current = std::move(item);
    // The search box gives up the keyboard.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    rebuildButtons();
}

void ObjectSelectorContent::focusKey(const miravolt_api::ObjectKey &key)
{
    select(QVariant::fromValue(key));
}

// Finds the first button with this caption, or null. The pointer is good only until the next pick,
// which deletes the buttons and makes new ones.
widgets::TextButton *ObjectSelectorContent::button(const QString &caption) const
{
    for (widgets::TextButton *button : m_buttonWidgets)
        if (button->text() == caption)
            return button;
    return nullptr;
}

// Deletes all buttons and makes them again for the current item. The deletion is immediate, so
// this must not be called from within a click of one of these buttons.
void ObjectSelectorContent::rebuildButtons()
{
    if (!m_buttonBar)
        return;
    for (widgets::TextButton *button : m_buttonWidgets)
        delete button;
    m_buttonWidgets.clear();
    // Works on a copy, so the button added below does not pile up in the options with each pick.
    std::vector<HierarchyAction> actions = m_options.actions;
    if (!m_options.readOnly && m_options.selectionIsEmpty) {
        // An item that stands for "nothing" turns the added button into "Clear"; with no item yet
        // it reads "Select" and is disabled. A read-only selector gets neither.
        const bool empty = m_current.isValid() && m_options.selectionIsEmpty(m_current);
        actions.push_back({empty ? QStringLiteral("Clear") : QStringLiteral("Select"), true, {}});
    }
    const int count = int(actions.size());
    auto *layout = static_cast<QHBoxLayout *>(m_buttonBar->layout());
    for (int i = 0; i < count; ++i) {
        const HierarchyAction &action = actions[std::size_t(i)];
        const QString caption = action.caption;
        widgets::Callback handler;
        // "Cancel" is enabled whatever is picked. The others need a current item and, if the
        // caller gave a test, its consent for this item and caption.
        bool enabled = caption == QStringLiteral("Cancel");
        if (!enabled && m_current.isValid())
            enabled = m_options.selectActionIsEnabled ? m_options.selectActionIsEnabled(m_current, caption) : true;
        if (caption == QStringLiteral("Cancel")) {
            handler = [this] { press(QStringLiteral("Cancel")); };
        } else if (enabled) {
            const std::optional<miravolt_api::ObjectKey> key = keyOf(m_current);
            // The caller's handler is made now, for the key of the present item, with an empty
            // string when the item has no key. It would refer to an old item if the buttons were
            // not remade on each pick.
            if (action.handlerFor) {
                // A user's key that may not be chosen leaves the select button without a handler,
                // so pressing it reports nothing.
                handler = action.handlerFor(key ? meta::objectKeyIdString(*key, false).value_or(std::string()) : std::string());
            } else if (isSelectCaption(caption) && key && key->objecttype() == miravolt_api::ObjectType_User &&
                       !userKeySelectable(*key)) {
                handler = {};
            } else {
                handler = [this, caption] { press(caption); };
            }
        }
        // The style follows from the button's position and the number of buttons, so adding an
        // action can change the look of the others.
        auto *button = new widgets::TextButton(buttonTypeOf(selectorButtonKind(i, count)), caption, handler, m_buttonBar);
        button->setObjectName(QStringLiteral("selectorButton_") + caption);
        layout->addWidget(button);
        // Remade while the bar shows (a pick): shown now, not only at the layout's later pass,
        // which would leave the bar empty until then.
        if (m_buttonBar->isVisible())
            button->show();
        m_buttonWidgets.push_back(button);
    }
}

void ObjectSelectorContent::press(const QString &caption)
{
    makeSelection(caption);
}

void ObjectSelectorContent::cancel()
{
    deliver(SelectionCancelled{});
}

// Turns a button press into a result. With nothing picked any caption cancels. "Cancel" pressed
// with an item picked is delivered here like any other caption, and showObjectSelector() then
// strips the value from it.
void ObjectSelectorContent::makeSelection(const QString &caption)
{
    if (!m_current.isValid()) {
        deliver(SelectionCancelled{});
        return;
    }
    if (isSelectCaption(caption) && m_options.objectType == miravolt_api::ObjectType_AttributeSet) {
        QPointer<ObjectSelectorContent> self(this);
        // The item is fixed at the moment of the press, so the question is answered for the item
        // it was asked about.
        const QVariant item = m_current;
        // The lambda captures nothing and takes its data as parameters. Those are copied into the
        // coroutine's frame, whereas captures would be lost with the lambda object while the
        // question is still open.
        auto confirm = [](QPointer<ObjectSelectorContent> content, QVariant chosen, QString action) -> QCoro::Task<void> {
            // Starts as no, so a question that ends without an answer counts as "No". It is shared
            // because the button callback that sets it is stored in the dialog's options.
            auto yes = std::make_shared<bool>(false);
            widgets::MessageDialogOptions dialogOptions;
            dialogOptions.actions = {{QStringLiteral("No"), [] {}}, {QStringLiteral("Yes"), [yes] { *yes = true; }}};
            const QString warning = QString::fromUtf8(attributeSetWarning);
            co_await widgets::displayOptions(content, warning, dialogOptions);
            if (!content)
                co_return;
            // "No" ends the whole selector as cancelled; it does not lead back to the list.
            if (*yes)
                content->deliver(SelectionMade<QVariant>{chosen, action});
            else
                content->deliver(SelectionCancelled{});
        };
        shell::runDetached(confirm(self, item, caption));
        return;
    }
    deliver(SelectionMade<QVariant>{m_current, caption});
}

// The one way out for a result. The flag is set before the callback runs, because the callback
// closes the dialog and anything that tries to cancel on the way must find the selector already
// ended.
void ObjectSelectorContent::deliver(SelectorResult result)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_options.onResult)
        m_options.onResult(std::move(result));
}

// Covers the given window, which must not be null, since its size and events are used here. The
// white box inside holds the content and is placed by hand, not by a layout.
ObjectSelectorDialog::ObjectSelectorDialog(QWidget *window)
    : QDialog(window, Qt::Widget), m_window(window), m_box(new QWidget(this)), m_resize(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ObjectSelectorDialog"));
    // A layer inside the window (QDialog makes itself a window otherwise).
    setWindowFlags(Qt::Widget);
    m_box->setObjectName(QStringLiteral("selectorBox"));
    m_box->setAutoFillBackground(true);
    QPalette palette = m_box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_box->setPalette(palette);
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_resize->setDuration(ObjectSelectorContent::resizeMs);
    m_resize->setEasingCurve(QEasingCurve::Linear);
    connect(m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const QSize size = value.toSizeF().toSize();
        // Each step of the animation centres the box anew: a box 496 wide in a layer 1000 wide
        // starts at (1000 - 496) / 2 = 252.
        m_box->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    });
    // The layer has no layout linking it to the window, so it watches the window's resize events
    // to keep covering it.
    window->installEventFilter(this);
    setGeometry(window->rect());
}

// The box's layout takes the content over as its child. The box is then placed without animation,
// since there is no earlier size to start from.
void ObjectSelectorDialog::setContent(ObjectSelectorContent *content)
{
    m_content = content;
    m_box->layout()->addWidget(content);
    place(false);
}

void ObjectSelectorDialog::place(bool animate)
{
    setGeometry(m_window->rect());
    const QSizeF target = m_content ? m_content->boxSize() : QSizeF(496, 518);
    // The box never gets larger than the layer: a wish of 496 by 518 in a window of 400 by 600
    // gives 400 by 518.
    const QSizeF bounded(std::min(target.width(), double(width())), std::min(target.height(), double(height())));
    if (!animate) {
        m_resize->stop();
        m_resize->setStartValue(bounded);
        m_resize->setEndValue(bounded);
        const QSize size = bounded.toSize();
        m_box->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        return;
    }
    m_resize->stop();
    // Starts from the size the box has right now, so a second resize during the animation carries
    // on from there without a jump.
    m_resize->setStartValue(QSizeF(m_box->size()));
    m_resize->setEndValue(bounded);
    m_resize->start();
}

// Only watches. The event is passed on to the base class, so the window still handles its own
// resize.
bool ObjectSelectorDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place(true);
    return QDialog::eventFilter(watched, event);
}

void ObjectSelectorDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap on the barrier beside the box cancels.
    if (!m_box->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ObjectSelectorDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same way as a press beside the box, through reject().
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ObjectSelectorDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at 0x8A, 138 of 255 or about 54 %, so the window behind stays visible but dimmed.
    painter.fillRect(rect(), QColor::fromRgba(0x8A000000));
}

// With content in place this does not close the dialog itself: it cancels the content, whose
// result callback then finishes the dialog. Once the content has ended nothing more happens here.
// Only a dialog without content is closed directly.
void ObjectSelectorDialog::reject()
{
    if (m_content && !m_content->ended())
        m_content->cancel();
    else if (!m_content)
        QDialog::reject();
}

void ObjectSelectorDialog::closeEvent(QCloseEvent *event)
{
    // Closing ends a selector still open with "Cancel"; the close itself always goes ahead.
    if (m_content && !m_content->ended())
        m_content->cancel();
    event->accept();
}

// Walks the dialogs from the last to the first, since later siblings lie on top in Qt, and returns
// the first one that is visible. A finished dialog still waiting for its deletion is hidden and
// therefore skipped.
ObjectSelectorDialog *openObjectSelectorDialog(QWidget *window)
{
    if (!window)
        return nullptr;
    const QList<ObjectSelectorDialog *> dialogs = window->findChildren<ObjectSelectorDialog *>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

// Opens the selector and waits for its result. It puts its own callback into the options, so an
// onResult set by the caller is replaced.
QCoro::Task<SelectorResult> showObjectSelector(QWidget *context, ObjectSelectorOptions options)
{
    QWidget *window = context ? context->window() : nullptr;
    // Shared between the callback and this coroutine, so the callback can write to it no matter
    // which of the two lasts longer.
    auto outcome = std::make_shared<std::optional<SelectorResult>>();
    QPointer<ObjectSelectorDialog> dialog = new ObjectSelectorDialog(window);
    std::vector<HierarchyAction> actions;
    // "Cancel" comes first, then the caller's actions; rebuildButtons() may add its own at the
    // end. A caller's "Open" thus gives Cancel, Open, Select.
    actions.push_back({QStringLiteral("Cancel"), true, {}});
    for (HierarchyAction &action : options.actions)
        actions.push_back(std::move(action));
    options.actions = std::move(actions);
    options.onResult = [outcome, dialog](SelectorResult result) {
        if (*outcome)
            return;
        // A "Cancel" never carries a value.
        if (actionOf(result) == QStringLiteral("Cancel"))
            result = SelectionCancelled{};
        *outcome = std::move(result);
        // Ends the dialog, which sends the finished signal awaited below. The result is stored
        // first, so it is there when the coroutine goes on.
        if (dialog)
            dialog->done(QDialog::Accepted);
    };
    auto *content = new ObjectSelectorContent(std::move(options), dialog);
    dialog->setContent(content);
    dialog->show();
    dialog->raise();
    dialog->setFocus();
    // If a result arrived while the dialog was being set up, finished has already been sent and
    // waiting for it now would never end.
    if (!*outcome)
        co_await qCoro(dialog.data(), &QDialog::finished);
    // The dialog may have been destroyed together with its window during the wait. Otherwise it is
    // deleted later, once the events still under way have been handled.
    if (dialog)
        dialog->deleteLater();
    if (*outcome)
        co_return SelectorResult(**outcome);
    // A dialog that finished without storing a result counts as cancelled, so the caller gets an
    // answer in this case too.
    co_return SelectorResult(SelectionCancelled{});
}

} // namespace lists

#include "moc_object_selector.cpp"
