/*
 * Opens the style picker as a layer inside a window and returns its outcome through a coroutine.
 * layerPicker() shows a StylePickerDialog and waits for finished(); the dialog hosts a Picker,
 * whose pages edit one shared StyleHolder. Confirm, Cancel and the close button all call the
 * Picker's `m_onClose`, where the dialog stores the result and then finishes, which lets the
 * coroutine go on. installStylePicker() hands this flow and the preview widgets to the record
 * form.
 */
#include "map/style/layer_styler.h"

#include "form/style_picker.h"
#include "lists/object_selector.h"
#include "map/style/styler_frame.h"
#include "map/style/style_previews.h"
#include "map/style/stylers.h"
#include "meta/metadata/form_attribute.h"
#include "meta/values/style_type.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/miravolt_theme.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace map {

// `options` is moved from in the first initialiser, so everything after it reads `m_options`. This
// relies on the header declaring `m_options` before `m_holder` and `m_iconPicker`, as members are
// initialised in that order.
Picker::Picker(PickerOptions options, std::function<void(std::optional<StyleSelection>)> onClose, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_onClose(std::move(onClose)), m_holder(m_options.presentStyle),
      m_iconPicker(PickerRules::isIconPicker(m_options.formAttribute.get()))
{
    setObjectName(QStringLiteral("StylePicker"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    // The title bar: the title and a close button that closes without a result.
    QWidget *titleBar = lists::primaryTitleBar(QStringLiteral("pickerTitleBar"), 48, this);
    // The cast is unchecked: the bar from primaryTitleBar() must be laid out by a QHBoxLayout.
    auto *bar = static_cast<QHBoxLayout *>(titleBar->layout());
    auto *title = new QLabel(QStringLiteral("Select a style"), titleBar);
    title->setObjectName(QStringLiteral("pickerTitle"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    QPalette titleColours = title->palette();
    titleColours.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(this).modalColor());
    title->setPalette(titleColours);
    m_titleLabel = title;
    bar->addWidget(title, 1);
    // Closing reports no result at all, while Cancel reports a SelectionCancelled. layerPicker()
    // later turns the missing result into a cancellation as well.
    m_close = new widgets::IconButton(widgets::materialIcon(QStringLiteral("close")), Qt::white, QStringLiteral("Close"),
                                      [this] {
                                          if (m_onClose)
                                              m_onClose(std::nullopt);
                                      });
    m_close->setObjectName(QStringLiteral("pickerClose"));
    bar->addWidget(m_close);

    const bool selector = m_options.selectorDialog;
    // The titles come from tabTitles() and the pages from tabs(). Both must have the same order
    // and length, because a tab's index is used directly as its page's index.
    m_tabBar = makeStyleTabBar(PickerRules::tabTitles(m_iconPicker), this);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pickerPages"));
    m_pages->setStyleSheet(QStringLiteral("#pickerPages { border-top: 1px solid rgba(158, 158, 158, 77); }"));
    const miravolt_api::ObjectType objectType = m_options.objectType;
    const bool completed = PickerRules::isCompletedIcon(m_options.formAttribute.get());
    // Only the stylers named by tabs() are built. The pointers of the others stay null, so callers
    // of lineStyler(), iconStyler() and shapeStyler() must allow for that.
    for (PickerRules::Tab tab : PickerRules::tabs(m_iconPicker)) {
        switch (tab) {
        case PickerRules::Tab::Line:
            m_line = new LineStyler(m_holder, selector, m_options.initialStyle);
            m_pages->addWidget(m_line);
            break;
        case PickerRules::Tab::Icons:
            m_icon = new IconStyler(m_holder, objectType, m_options.initialStyle, selector, completed);
            m_pages->addWidget(m_icon);
            break;
        case PickerRules::Tab::Shape:
            m_shape = new ShapeStyler(m_holder, selector, m_options.initialStyle);
            m_pages->addWidget(m_shape);
            break;
        }
    }
    // The first page follows the type of the style being edited. Tab and page are both set by hand
    // because the connection that keeps them together is made only afterwards.
    const int first = PickerRules::initialTab(m_iconPicker, m_holder.style().styletype());
    m_tabBar->setCurrentIndex(first);
    m_pages->setCurrentIndex(first);
    connect(m_tabBar, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    m_buttons = widgets::BuildButtonsBar({{QStringLiteral("Cancel"), widgets::ButtonType::secondary, [this] { cancel(); }},
                                          {QStringLiteral("Confirm"), widgets::ButtonType::primary, [this] { confirm(); }}},
                                         this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(titleBar);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(10, 6, 10, 0);
    tabRow->addWidget(m_tabBar);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->addWidget(m_pages, 1);
    column->addWidget(m_buttons);
}

QString Picker::title() const { return static_cast<QLabel *>(m_titleLabel)->text(); }

// The only place where the edited style leaves the picker. Until then the pages change just the
// holder's style, so the other ways out drop the edits.
void Picker::confirm()
{
    if (m_onClose)
        m_onClose(StyleSelection(lists::SelectionMade<miravolt_api::Style>{m_holder.style(), QStringLiteral("Select")}));
}

void Picker::cancel()
{
    if (m_onClose)
        m_onClose(StyleSelection(lists::SelectionCancelled{QStringLiteral("Cancel")}));
}

// `m_floating` is read in the initialiser list because `options` is moved into the Picker further
// down.
StylePickerDialog::StylePickerDialog(QWidget *window, PickerOptions options)
    : QDialog(window, Qt::Widget), m_window(window), m_floating(options.selectorDialog), m_box(new QWidget(this))
{
    setObjectName(QStringLiteral("StylePickerDialog"));
    // A layer inside the window (QDialog makes itself a window otherwise).
    setWindowFlags(Qt::Widget);
    m_box->setObjectName(QStringLiteral("pickerBox"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new Picker(std::move(options), [this](std::optional<StyleSelection> result) {
        // The result must be stored before done(), which emits finished() and so wakes
        // layerPicker() to read it. The code passed is Accepted even for a cancellation; the real
        // outcome is in `m_result`.
        m_result = std::move(result);
        done(QDialog::Accepted);
    });
    layout->addWidget(m_picker);
    // As a child layer the dialog does not follow its window's size by itself, so the filter calls
    // place() on each resize.
    window->installEventFilter(this);
    place();
}

// Covers the window, then places the box: over everything, or centred with at least 20 pixels free
// on each side and at most 900 by 820. A window of 1200 by 700 gives a box of 900 by 660 at (150,
// 20).
void StylePickerDialog::place()
{
    setGeometry(m_window->rect());
    if (!m_floating) {
        m_box->setGeometry(rect());
        // A mask cuts off both painting and mouse input, so a box that fills the window must not
        // have one.
        m_box->clearMask();
        return;
    }
    const QSize size(std::min(width() - 40, 900), std::min(height() - 40, 820));
    m_box->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    // Corners of radius 5.
    QPainterPath round;
    round.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 5, 5);
    m_box->setMask(QRegion(round.toFillPolygon().toPolygon()));
}

bool StylePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        place();
    return QDialog::eventFilter(watched, event);
}

void StylePickerDialog::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the floating picker closes it without a result.
    if (m_floating && !m_box->geometry().contains(event->position().toPoint())) {
        // reject() leaves `m_result` empty, and layerPicker() reads that as a cancellation.
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void StylePickerDialog::paintEvent(QPaintEvent *)
{
    // Without the floating form the box covers the whole layer, so there is nothing to dim.
    // Otherwise the window is darkened with black at alpha 0x8A, 138 of 255 or about 54 percent.
    if (!m_floating)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0x8A000000));
}

StylePickerDialog *openStylePickerDialog(QWidget *window)
{
    if (!window)
        return nullptr;
    // A closed dialog can remain a child of the window until its deleteLater() takes effect, so
    // hidden ones are skipped. The search runs backwards to prefer the one later in the child
    // order.
    const QList<StylePickerDialog *> dialogs = window->findChildren<StylePickerDialog *>();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

QCoro::Task<StyleSelection> LayerStyler::layerPicker(QWidget *context, std::shared_ptr<const meta::FormAttribute> formAttribute,
                                                     miravolt_api::Style initialStyle, bool isSelectorDialog,
                                                     miravolt_api::ObjectType objectType, miravolt_api::Style style)
{
    // Without a context there is no window to cover, so the call completes at once as cancelled
    // and shows nothing.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return StyleSelection(lists::SelectionCancelled{QStringLiteral("Cancel")});
    // The dialog is a child of the window and goes when the window does, possibly during the wait.
    // The QPointer then turns null, which is checked before the result is read.
    QPointer<StylePickerDialog> dialog = new StylePickerDialog(
        window, PickerOptions{std::move(formAttribute), std::move(initialStyle), isSelectorDialog, objectType, std::move(style)});
    dialog->show();
    dialog->raise();
    // With the focus here, Escape reaches the dialog; QDialog turns it into reject(), which ends
    // the wait without a result.
    dialog->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
    std::optional<StyleSelection> result;
    if (dialog) {
        // This is StylePickerDialog's own result(), which hides the integer one of QDialog. It is
        // copied because it refers to a member of the dialog.
        result = dialog->result();
        // Deferred because this code may still be running inside the dialog's finished() signal.
        dialog->deleteLater();
    }
    if (result)
        co_return *result;
    co_return StyleSelection(lists::SelectionCancelled{QStringLiteral("Cancel")});
}

namespace {

class MapStylePicker final : public form::StylePicker {
public:
    // `request` is taken by value, so the coroutine owns it and can move its parts on. The outcome
    // is reduced to a style or nothing: a cancellation, whatever its label, becomes an empty
    // optional.
    QCoro::Task<std::optional<miravolt_api::Style>> layerPicker(QWidget *from, form::StylePickerRequest request) override
    {
        const StyleSelection result =
            co_await LayerStyler::layerPicker(from, std::move(request.formAttribute), std::move(request.initialStyle),
                                              request.selectorDialog, request.objectType, std::move(request.presentStyle));
        if (const auto *made = lists::selectionMade(result))
            co_return made->value;
        co_return std::nullopt;
    }
};

} // namespace

void installStylePicker()
{
    form::setStylePicker(std::make_shared<MapStylePicker>());
    // The form receives a widget owned by `parent`: the composite preview when asked for,
    // otherwise the plain shape.
    form::setStylePreviewBuilder([](const miravolt_api::Style &style, bool composite, QWidget *parent) -> QWidget * {
        if (composite)
            return new CompositeStyle(style, parent);
        return new ShapeStylePreview(style, parent);
    });
}

} // namespace map

#include "moc_layer_styler.cpp"
