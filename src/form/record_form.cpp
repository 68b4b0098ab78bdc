#include "form/record_form.h"

#include "form/bad_input.h"
#include "form/boolean_inputs.h"
#include "form/code_inputs.h"
#include "form/compact_form_field_item.h"
#include "form/custom_input_builders.h"
#include "form/date_inputs.h"
#include "form/enumeration_inputs.h"
#include "form/field_menu_commands.h"
#include "form/formatted_text.h"
#include "form/hierarchy_inputs.h"
#include "form/object_inputs.h"
#include "form/simple_text_editing_input.h"
#include "form/style_input.h"
#include "form/text_input.h"
#include "form/theme_stand_in.h"
#include "meta/log/console.h"
#include "meta/records/field_state.h"
#include "meta/runtime/async.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "record/record_input_configurations.h"
#include "widgets/buttons/popup_menu_items.h"
#include "widgets/display/form_field_label.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/theme/apply_theme.h"
#include "widgets/theme/form_group_colors.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_scope.h"
#include "widgets/theme/theme_style_sheet.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QScreen>
#include <QSet>
#include <QStyleHints>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <set>

namespace form {

namespace {

QFont boldFont(const QWidget *widget, double size)
{
    QFont font = widget->font();
    font.setBold(true);
    font.setPointSizeF(size);
    return font;
}

// A Material icon by its code point (keyboard arrows, "more" dots).
widgets::Glyph materialCodePoint(char32_t codePoint) { return widgets::Glyph{widgets::IconFont::Material, codePoint}; }

// The field menu's icon in `colour`. Every row of a form made editable takes a menu in the same
// turn, nearly all in one colour: the icon made last is kept while the colour, the application
// font and the pixel ratio it was drawn for stay, so that a menu does not look its glyph up
// again by name in the pixmap cache.
QIcon fieldMenuIcon(const QColor &colour)
{
    struct Made {
        QRgba64 colour;
        qreal ratio;
        QFont font;
        QIcon icon;
    };
    static std::optional<Made> made;
    // The icon goes with the application it was drawn under.
    static QPointer<QCoreApplication> madeUnder;
    if (madeUnder != QCoreApplication::instance()) {
        made.reset();
        madeUnder = QCoreApplication::instance();
        QObject::connect(madeUnder.data(), &QObject::destroyed, [] { made.reset(); });
    }
    const qreal ratio = qGuiApp->devicePixelRatio();
    const QFont font = QGuiApplication::font();
    if (!made || made->colour != colour.rgba64() || made->ratio != ratio || made->font != font)
        made = Made{colour.rgba64(), ratio, font, QIcon(widgets::glyphPixmap(materialCodePoint(0xe5d3), 20, colour))};
    return made->icon;
}

// How many rows are made in one event-loop turn: about a screenful at once, the rest in
// small slices, so that the window never freezes. Every widget made waits with a posted
// polish request, and each further request posted to it is compared with the whole queue of
// the turn, so small slices keep that queue short.
constexpr int rowsInFirstSlice = 12;
constexpr int rowsPerSlice = 6;
// The two columns are laid out in a turn of their own, for the first screenful, then again
// each time this many rows made since wait for their places, and once every row exists: a
// row's first place costs its labels' first measures and its views' shows, and all the rows
// of a large form placed in one turn made the longest turn of its build.
constexpr int rowsPerColumnsLayout = 24;

// Holds layouts still while a slice of rows is made and placed. A widget shown under a visible
// parent lays out every layout above it at once, so each new row would lay the whole form out
// again; paused, the layouts are laid out once, innermost first, when the slice is done. No
// widget of a paused layout may be deleted meanwhile (a disabled layout misses its removal).
class LayoutPause {
public:
    explicit LayoutPause(std::initializer_list<QLayout *> layouts)
    {
        for (QLayout *layout : layouts) {
            if (layout && layout->isEnabled()) {
                layout->setEnabled(false);
                m_paused.emplace_back(layout);
            }
        }
    }
    ~LayoutPause()
    {
        for (const QPointer<QLayout> &layout : m_paused) {
            if (!layout)
                continue;
            layout->setEnabled(true);
            layout->invalidate();
            layout->activate();
        }
    }
    LayoutPause(const LayoutPause &) = delete;
    LayoutPause &operator=(const LayoutPause &) = delete;

private:
    std::vector<QPointer<QLayout>> m_paused;
};

// Gives `widget` the height it needs at `width`.
void fitHeight(QWidget *widget, int width)
{
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    if (height >= 0)
        widget->resize(width, height);
}

} // namespace

// ---------------------------------------------------------------------------------------------

QPainterPath subGroupShape(const QRectF &box)
{
    QPainterPath path;
    // Only the top-right corner is rounded.
    path.moveTo(box.topLeft());
    path.lineTo(box.right() - 10, box.top());
    path.arcTo(QRectF(box.right() - 20, box.top(), 20, 20), 90, -90);
    path.lineTo(box.bottomRight());
    path.lineTo(box.bottomLeft());
    path.closeSubpath();
    return path;
}

BuildSubGroup::BuildSubGroup(Options options, QWidget *parent)
    : QWidget(parent), m_formId(options.formId), m_margin(options.margin.value_or(QMargins(20, 10, 20, 10)))
{
    setObjectName(QStringLiteral("BuildSubGroup"));
    setContentsMargins(m_margin);
    setFixedHeight(options.height.value_or(30) + m_margin.top() + m_margin.bottom());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 1);
    QWidget *item = options.item;
    if (!item) {
        auto *label = new QLabel(options.name, this);
        label->setFont(boldFont(this, options.fontSize + 3));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, widgets::getGroupTextColorForObjectType(options.formId));
        label->setPalette(palette);
        item = label;
    }
    item->setParent(this);
    layout->addWidget(item);
}

void BuildSubGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).marginsRemoved(m_margin.toMarginsF());
    painter.fillPath(subGroupShape(box), widgets::getColorForObjectType(m_formId));
    painter.setPen(QPen(widgets::getSubGroupUnderLineColorForObjectType(m_formId), 1.3));
    painter.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
}

// ---------------------------------------------------------------------------------------------

RecordGroup::RecordGroup(Options options, std::function<void(const QString &, const QString &)> toggle,
                         std::function<void()> longPress, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_toggle(std::move(toggle)), m_longPress(std::move(longPress))
{
    setObjectName(QStringLiteral("RecordGroup"));
    setAttribute(Qt::WA_Hover);
    m_colour = targetColour();
    m_animation.setDuration(100);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_colour = value.value<QColor>();
        QWidget::update();
    });
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        m_longPressed = true;
        if (m_longPress)
            m_longPress();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

QColor RecordGroup::targetColour() const
{
    const bool newBrand = meta::getSetting(&meta::changeToNewBrandTheme).value_or(false);
    return m_hovered && newBrand ? widgets::getHoverColorForObjectType(m_options.formId)
                                 : widgets::getColorForObjectType(m_options.formId);
}

void RecordGroup::rebuild()
{
    delete m_content;
    if (m_options.isSubGroup) {
        setCursor(Qt::ArrowCursor);
        if (!m_options.expanded) {
            setFixedHeight(0);
            setVisible(false);
            return;
        }
        setVisible(true);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        m_content = new BuildSubGroup({.formId = m_options.formId, .name = m_options.name,
                                       .fontSize = m_options.fontSize},
                                      this);
        layout()->addWidget(m_content);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    const int margin = m_options.bottomMargin ? 10 : 8;
    setContentsMargins(0, margin, 0, margin);
    auto *bar = new QWidget(this);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 12, 6);
    auto *name = new QLabel(m_options.name, bar);
    name->setObjectName(QStringLiteral("RecordGroupName"));
    name->setFont(boldFont(this, m_options.fontSize + 3));
    const QColor text = widgets::getGroupTextColorForObjectType(m_options.formId);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, text);
    name->setPalette(palette);
    row->addWidget(name, 1);
    auto *arrow = new widgets::GlyphIcon(materialCodePoint(m_options.expanded ? 0xe316 : 0xe313), 24, text, bar);
    arrow->setObjectName(m_options.expanded ? QStringLiteral("ArrowUp") : QStringLiteral("ArrowDown"));
    row->addWidget(arrow);
    m_content = bar;
    layout()->addWidget(bar);
}

void RecordGroup::setExpanded(bool expanded)
{
    if (expanded == m_options.expanded)
        return;
    m_options.expanded = expanded;
    rebuild();
}

void RecordGroup::setBottomMargin(bool bottomMargin)
{
    if (bottomMargin == m_options.bottomMargin)
        return;
    m_options.bottomMargin = bottomMargin;
    rebuild();
}

void RecordGroup::toggle()
{
    if (m_toggle)
        m_toggle(m_options.formId, m_options.name);
}

void RecordGroup::paintEvent(QPaintEvent *)
{
    if (m_options.isSubGroup)
        return;
    QPainter painter(this);
    painter.fillRect(contentsRect(), m_colour);
}

void RecordGroup::setHovered(bool hovered)
{
    m_hovered = hovered;
    m_animation.stop();
    m_animation.setStartValue(m_colour);
    m_animation.setEndValue(targetColour());
    m_animation.start();
}

void RecordGroup::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void RecordGroup::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void RecordGroup::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_options.isSubGroup)
        return QWidget::mousePressEvent(event);
    m_longPressed = false;
    m_pressTimer.start();
}

void RecordGroup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_options.isSubGroup)
        return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = m_pressTimer.isActive();
    m_pressTimer.stop();
    if (wasPressed && !m_longPressed && rect().contains(event->position().toPoint()))
        toggle();
}

// ---------------------------------------------------------------------------------------------

InputActionBar::InputActionBar(meta::FieldState &state, bool compactView, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("InputActionBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(compactView ? QMargins(0, 0, 0, 0) : QMargins(20, 10, 20, 0));
    layout->addStretch(1);
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("FieldMenuButton"));
    button->setToolTip(QStringLiteral("Menu"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(fieldMenuIcon(palette().color(QPalette::WindowText)));
    connect(button, &QToolButton::clicked, this, &InputActionBar::openMenu);
    layout->addWidget(button);
}

QMenu *InputActionBar::buildMenu()
{
    auto *menu = new QMenu(this);
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0px 16px; }"));
    for (const FieldMenuCommand &command : commandsAvailable(m_state)) {
        const QString caption = command.getCaption ? command.getCaption(m_state)
                                                   : QString::fromStdString(command.id);
        QAction *action = widgets::MyPopupMenuItem(menu, caption, QString::fromStdString(command.id));
        action->setEnabled(commandEnabled(command, m_state));
        QPointer<InputActionBar> self(this);
        connect(action, &QAction::triggered, this, [self, command] {
            if (self)
                runFieldCommand(command, self, self->m_state);
        });
    }
    return menu;
}

QPoint InputActionBar::menuTopLeft(const QRect &button, const QSize &menu, const QRect &screen)
{
    return {std::max(screen.left(), button.right() + 1 - menu.width()), button.bottom() + 1};
}

void InputActionBar::openMenu()
{
    QMenu *menu = buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto *button = findChild<QToolButton *>(QStringLiteral("FieldMenuButton"));
    QWidget *anchor = button ? static_cast<QWidget *>(button) : this;
    const QRect at(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QRect screen = anchor->screen() ? anchor->screen()->availableGeometry() : at;
    menu->popup(menuTopLeft(at, menu->sizeHint(), screen));
}

InputActionBar *makeInputActionBar(meta::FieldState &state, bool compactView, QWidget *parent)
{
    if (commandsAvailable(state).empty())
        return nullptr;
    return new InputActionBar(state, compactView, parent);
}

// ---------------------------------------------------------------------------------------------

namespace {

QWidget *firstFocusable(QWidget *root)
{
    if (!root)
        return nullptr;
    if (root->focusPolicy() != Qt::NoFocus)
        return root;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isEnabled())
            return child;
    }
    return nullptr;
}

QWidget *inputOfValueType(meta::FieldState &state, const RecordInputChoice &choice, QWidget *parent)
{
    switch (choice.kind) {
    case RecordInputKind::Date:
        return new DateInput(state, {}, parent);
    case RecordInputKind::DateTime:
        return new DateTimeInput(state, {}, parent);
    case RecordInputKind::Boolean:
        return new BooleanInput(state, {}, parent);
    case RecordInputKind::Code:
        return new CodeIdInput(state, parent);
    case RecordInputKind::CodeList:
        return new CodeListInput(state, parent);
    case RecordInputKind::Enumeration:
        return new EnumerationInput(state, {}, std::nullopt, parent);
    case RecordInputKind::Hierarchy:
        return new HierarchyInput(state, {}, parent);
    case RecordInputKind::ObjectKey:
        return new ObjectInput(state, parent);
    case RecordInputKind::Style:
        return new StyleInput(state, parent);
    case RecordInputKind::Text:
        break;
    }
    return new TextInput(state, std::nullopt, {}, parent);
}

} // namespace

QWidget *buildRecordInput(meta::FieldState &state, QWidget *rowForFocus, QWidget **focusTarget,
                          bool isPreviewDialog, bool *customHidden, QWidget *parent)
{
    *focusTarget = nullptr;
    *customHidden = false;
    try {
        QWidget *input = nullptr;
        const record::RecordInputConfigurationsPtr registry = record::recordInputConfigurations();
        if (const std::optional<std::size_t> position = registry->firstPosition(*state.field().attribute())) {
            const record::RecordInputConfiguration &config = registry->entries()[*position];
            if (!isPreviewDialog && config.hidden && config.hidden(&state.record())) {
                *customHidden = true;
                return nullptr;
            }
            if (const CustomInputBuilder *builder = customInputBuilder(*position)) {
                input = (*builder)(state, rowForFocus);
                if (input) {
                    input->setParent(parent);
                    *focusTarget = firstFocusable(input);
                    return input;
                }
            }
        }
        const RecordInputChoice choice = selectRecordInput(state.field().valueType());
        input = inputOfValueType(state, choice, parent);
        if (choice.takesFocus)
            *focusTarget = firstFocusable(input);
        return input;
    } catch (const std::exception &error) {
        meta::consolePrint(std::string(error.what()) + " " + "(no stack trace)");
        const auto attribute = state.field().objectAttribute();
        const std::string path = attribute ? attribute->path() : state.field().name();
        return badInput(QString::fromStdString("bug, failed to select input for field " + path + ": " + error.what()),
                        parent);
    }
}

QWidget *buildOrdinaryRecordInput(meta::FieldState &state, QWidget *parent)
{
    return inputOfValueType(state, selectRecordInput(state.field().valueType()), parent);
}

namespace {

// The colour of a field's label text; none for the theme's own.
std::optional<QColor> recordLabelColour(RecordLabelRules::Colour colour, const QWidget *parent)
{
    switch (colour) {
    case RecordLabelRules::Colour::ReadOnly: {
        const bool dark = parent && parent->palette().color(QPalette::Window).lightness() < 128;
        return dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138);
    }
    case RecordLabelRules::Colour::Accent:
        return QColor(0x44, 0x8A, 0xFF);
    case RecordLabelRules::Colour::Default:
        break;
    }
    return std::nullopt;
}

std::optional<QColor> recordLabelColour(const meta::FieldState &state, bool showsChangeIndicator, const QWidget *parent)
{
    return recordLabelColour(RecordLabelRules::colour(state, showsChangeIndicator), parent);
}

} // namespace

QWidget *buildRecordLabel(meta::FieldState &state, bool showsChangeIndicator, QWidget *actionBar, QWidget *parent)
{
    const meta::Field &field = state.field();
    if (RecordLabelRules::hasNoLabel(field)) {
        delete actionBar;
        return new QWidget(parent);
    }
    widgets::FormFieldItemLabel::Options options;
    options.required = RecordLabelRules::required(state);
    options.helpText = RecordLabelRules::helpText(field);
    options.toolTip = RecordLabelRules::toolTip(field);
    options.actionBar = actionBar;
    options.color = recordLabelColour(state, showsChangeIndicator, parent);
    auto *label = new widgets::FormFieldItemLabel(RecordLabelRules::text(field), options, parent);
    // Most fields have no hover text; a label has none until given one.
    if (const QString hover = RecordLabelRules::hoverText(field); !hover.isEmpty())
        label->setToolTip(hover);
    return label;
}

// ---------------------------------------------------------------------------------------------

RecordField::RecordField(const meta::Field &field, std::shared_ptr<meta::RecordController> controller,
                         bool forcedReadOnly, bool isPreviewDialog, double fontSize, QWidget *parent, int width)
    : CompactFormFieldItem(parent), m_controller(controller),
      m_state(std::make_unique<meta::FieldState>(field, std::move(controller), isPreviewDialog)),
      m_isPreviewDialog(isPreviewDialog), m_fontSize(fontSize)
{
    setObjectName(QStringLiteral("RecordField"));
    // A tap on the row gives the focus to the input's focus widget (see focusInput), or to the
    // row itself for an input without one.
    setProxiesFocus(false);
    if (width > 0)
        resize(width, height());
    m_state->setForcedReadOnly(forcedReadOnly);
    QPointer<RecordField> self(this);
    m_listener = m_state->addListener([self] {
        if (self)
            self->stateChanged();
    });
    update();
}

void RecordField::stopFollowing()
{
    m_stopped = true;
    m_state->dispose();
}

void RecordField::stateChanged()
{
    if (m_stopped)
        return;
    // A change made while the row is being built (its new input sets the field state) is taken
    // once the build is over, by the look the build reads last.
    if (m_updating) {
        m_changedWhileUpdating = true;
        return;
    }
    // An input binds listeners of its own to the field state, which takes or drops none while it
    // calls its listeners: a row whose hidden rule turns builds or drops its input once the call
    // is over.
    const Look now = look();
    const bool empty = now.empty;
    if ((empty && m_input) || (!empty && !m_input && !m_customHidden)) {
        if (!m_updateQueued) {
            m_updateQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_updateQueued = false;
                    update();
                },
                Qt::QueuedConnection);
        }
        return;
    }
    update(now);
}

RecordField::~RecordField()
{
    // The views bound to the field state go first; the layout before them, so that their
    // going lays nothing out again.
    const std::vector<QPointer<QWidget>> views = takeOut();
    delete m_input;
    for (const QPointer<QWidget> &view : views)
        delete view.data();
    m_state->removeListener(m_listener);
    m_state->dispose();
}

void RecordField::setForcedReadOnly(bool forced)
{
    m_state->setForcedReadOnly(forced);
    update();
}

RecordField::Look RecordField::look() const
{
    Look look;
    if (m_state->hidden())
        return look;
    look.empty = false;
    // Each rule asked of the field state once: a notice reads every row's look.
    const bool indicator = RecordLabelRules::showsChangeIndicator(m_state->field());
    const bool changed = m_state->change()->type() != meta::ChangeType::none;
    look.highlighted = RecordLabelRules::highlighted(changed, indicator);
    look.readOnly = m_state->readOnly();
    look.required = RecordLabelRules::required(*m_state);
    look.colour = int(RecordLabelRules::colour(look.readOnly, changed, indicator));
    return look;
}

void RecordField::update(std::optional<Look> now)
{
    if (m_stopped)
        return;
    if (m_updating) {
        m_changedWhileUpdating = true;
        return;
    }
    // Not for the row's first build: its widgets follow it in the chain.
    const bool built = m_look.has_value();
    bool changed = false;
    {
        const QScopedValueRollback<bool> updating(m_updating, true);
        m_changedWhileUpdating = false;
        changed = rebuild(now);
    }
    // A row left as it was still has its input follow the notice after it, which may make
    // widgets in it (a picker made anew): the mend looks whether it did.
    if (built)
        wantFocusChainMend(changed);
    if (std::exchange(m_changedWhileUpdating, false))
        stateChanged();
}

bool RecordField::rebuild(std::optional<Look> now)
{
    Look next = now ? *now : look();
    if (m_look && *m_look == next)
        return false;
    const std::optional<Look> before = std::exchange(m_look, next);
    if (before && before->readOnly && !next.empty && !next.readOnly)
        makeTextInputEditable();
    if (before && updateInPlace(*before, next))
        return true;

    // The input survives a new frame: it keeps its text, focus and caret.
    QWidget *focused = QApplication::focusWidget();
    const bool inputHadFocus = m_input && focused && (focused == m_input || m_input->isAncestorOf(focused));
    // Moving a widget hides it, and hiding the focus widget hands the focus on to the next
    // input of the form, which for an object input opens its picker: the focus is taken first
    // and given back below.
    if (inputHadFocus)
        focused->clearFocus();
    // The row lays itself out again. The input moves from its old box (if it has one) straight
    // into the new one, or stays where it is: under the application's style sheet each move
    // polishes it again with all its children. The old label and boxes go once the new ones
    // hold the input.
    std::vector<QPointer<QWidget>> oldViews;
    if (std::exchange(m_framed, false))
        oldViews = takeOut();
    const auto dropOldViews = qScopeGuard([&] {
        for (const QPointer<QWidget> &view : oldViews) {
            if (!view || view == m_input)
                continue;
            if (m_input && view->isAncestorOf(m_input))
                m_input->setParent(this);
            delete view.data();
        }
    });
    m_label = nullptr;
    m_actionBar = nullptr;

    if (next.empty) {
        delete m_input;
        hideAsEmpty();
        return true;
    }
    // The input (if new) and the label are made in the row, where they are laid out: a view
    // moved in would resolve its fonts and colours again, and be polished again with all its
    // children under the application's style sheet.
    if (!m_input && !m_customHidden) {
        QWidget *target = nullptr;
        m_input = buildRecordInput(*m_state, this, &target, m_isPreviewDialog, &m_customHidden, this);
        m_focusTarget = target;
        m_inputTakesFocus = target || selectRecordInput(m_state->field().valueType()).takesFocus;
        // A text input shows its text painted until its editor is needed; the editor then
        // takes the focus in its place.
        if (auto *text = qobject_cast<SimpleTextEditingInput *>(target); text && text->showsPaintedText())
            connect(text, &SimpleTextEditingInput::editorMade, this, [this](QWidget *editor) { m_focusTarget = editor; });
        // The new input may have changed the field state: the frame is made for the look it
        // leaves, not made for the one before and restyled at once.
        next = look();
        m_look = next;
        if (next.empty) {
            delete m_input;
            hideAsEmpty();
            return true;
        }
    }
    if (m_customHidden) {
        hideAsEmpty();
        return true;
    }
    const bool compact = meta::getSetting(&meta::showCompactView).value_or(false);
    const bool indicator = RecordLabelRules::showsChangeIndicator(m_state->field());
    m_actionBar = makeInputActionBar(*m_state, compact, this);
    // The compact view puts the menu beside the input, else the label carries it.
    InputActionBar *frameBar = compact ? m_actionBar.data() : nullptr;
    m_label = buildRecordLabel(*m_state, indicator, compact ? nullptr : m_actionBar.data(), this);
    QWidget *inputView = RecordLabelRules::isBad(m_state->field()) ? new QWidget(this) : m_input.data();
    if (inputView != m_input && m_input) {
        if (m_input->parentWidget() != this)
            m_input->setParent(this);
        m_input->hide();
    }
    CompactFormFieldItem::Flags flags;
    flags.highlighted = next.highlighted;
    flags.readOnly = next.readOnly;
    place(m_label, inputView, flags, m_state.get(), frameBar);
    if (!std::exchange(m_framed, true)) {
        // A row that had nothing to show has now: the form places it among the others.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget())
            if (auto *form = qobject_cast<RecordForm *>(up)) {
                form->rowFramed();
                break;
            }
    }
    // A view shown in a shown row lays the row out at once, and with it the whole form above
    // it, once for each row drawn again in the same turn (a load that shows or hides many
    // fields): the row's layout is held while its views show, and laid out with the others in
    // the next pass. A new row is left alone: the form shows it once placed and sized.
    QLayout *rowLayout = layout();
    const bool hold = isVisible() || m_hiddenAsEmpty;
    if (hold)
        rowLayout->setEnabled(false);
    // A widget made or moved under a row that is not shown yet shows with the row; one under a
    // shown row stays hidden until shown. Showing lays a widget out at its present size, so a
    // new row's views are left to show once, when the row is placed and sized.
    if (isVisible())
        for (const QPointer<QWidget> &view : placedViews())
            if (view && view != inputView && view->isHidden())
                view->show();
    if (inputView->isHidden())
        inputView->show();
    // A row hidden for having nothing to show comes back by itself, its views shown with it.
    if (m_hiddenAsEmpty) {
        m_hiddenAsEmpty = false;
        setVisible(true);
    }
    if (hold) {
        rowLayout->setEnabled(true);
        rowLayout->invalidate();
    }
    if (inputHadFocus && focused)
        focused->setFocus(Qt::OtherFocusReason);
    return true;
}

bool RecordField::updateInPlace(const Look &before, const Look &next)
{
    // A field whose highlight, read-only fill, colour or required mark turns (as every changed
    // field's does once saved, and every field's while a command or a save holds the record)
    // keeps its frame, input and label: the label's text and menu and the frame's fill follow. The
    // compact view's menu stands beside the input, and is left to a new frame.
    CompactFormFieldItem *frame = this->frame();
    if (!frame || before.empty || next.empty || !m_input || m_customHidden ||
        RecordLabelRules::isBad(m_state->field()) || meta::getSetting(&meta::showCompactView).value_or(false) ||
        frame->compactView())
        return false;
    CompactFormFieldItem::Flags flags;
    flags.highlighted = next.highlighted;
    flags.readOnly = next.readOnly;
    if (!frame->restylesInPlace(flags, m_state.get()))
        return false;
    const bool indicator = RecordLabelRules::showsChangeIndicator(m_state->field());
    // The label keeps its place: only its text, its colour and whether its menu shows follow,
    // since a new label is laid out again at its show, for every row a command or a load turns
    // read-only and back. A menu no command is left for is hidden, not taken out.
    const bool wantsBar = !commandsAvailable(*m_state).empty();
    auto *label = qobject_cast<widgets::FormFieldItemLabel *>(m_label.data());
    if (!label && m_label && RecordLabelRules::hasNoLabel(m_state->field())) {
        // A field without label has no menu either.
        m_actionBar = nullptr;
        frame->restyle(m_label, flags, m_state.get());
        return true;
    }
    auto *bar = label ? qobject_cast<InputActionBar *>(label->actionBar()) : nullptr;
    // The label takes its text and colour before a menu: a palette set on a label is passed on
    // to every widget in it.
    if (label)
        label->restyle(RecordLabelRules::text(m_state->field()), RecordLabelRules::required(*m_state),
                       recordLabelColour(RecordLabelRules::Colour(next.colour), this));
    if (label && !bar && wantsBar) {
        // A row made while no command was available (the record loading, busy or read-only)
        // takes its menu into the label it has, laid out as a label made with it.
        label->setActionBar(new InputActionBar(*m_state, false, this));
        bar = qobject_cast<InputActionBar *>(label->actionBar());
    }
    if (label && (bar || !wantsBar)) {
        if (bar && bar->isHidden() == wantsBar) {
            // The menu keeps its room while hidden: the label wraps as it did, and the row and
            // every row below it keep their places, so showing the menu again moves nothing.
            if (!bar->sizePolicy().retainSizeWhenHidden()) {
                QSizePolicy policy = bar->sizePolicy();
                policy.setRetainSizeWhenHidden(true);
                bar->setSizePolicy(policy);
            }
            bar->setVisible(wantsBar);
        }
        m_actionBar = wantsBar ? bar : nullptr;
        frame->restyle(label, flags, m_state.get());
        return true;
    }
    m_actionBar = makeInputActionBar(*m_state, false, this);
    m_label = buildRecordLabel(*m_state, indicator, m_actionBar.data(), this);
    frame->restyle(m_label, flags, m_state.get());
    return true;
}

void RecordField::makeTextInputEditable()
{
    // A text input reads whether its field is read-only once, when made: one made read-only
    // shows its text in a label, with no editor and no padding of an editor, and kept as it is
    // the row stays lower than one made editable and takes no typing. It is built again in
    // place (a row made editable keeps its editor while a save or a command holds the record).
    auto *text = qobject_cast<TextInput *>(m_input.data());
    if (!text || m_state->readOnly() || text->rules().mode() != TextEditorRules::Mode::ReadOnly)
        return;
    // The label may hold the focus: deleted, it would hand the focus on to the next input.
    QWidget *focused = QApplication::focusWidget();
    const bool hadFocus = focused && text->isAncestorOf(focused);
    if (hadFocus)
        focused->clearFocus();
    const bool targeted = !m_focusTarget.isNull();
    text->setConfiguration(text->model().configuration());
    if (targeted) {
        m_focusTarget = firstFocusable(text);
        // As a row made with it: a painted text's editor, once made, takes the row's focus.
        if (text->showsPaintedText())
            connect(text, &SimpleTextEditingInput::editorMade, this, [this](QWidget *editor) { m_focusTarget = editor; });
    }
    if (hadFocus && m_focusTarget)
        m_focusTarget->setFocus(Qt::OtherFocusReason);
}

namespace {

// A widget Tab or setTabOrder deals with itself: one that takes the focus and passes it to no
// proxy.
bool takesFocusItself(const QWidget *widget)
{
    return widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy();
}

// The rows waiting for RecordField::mendFocusChains, and whether it is queued.
struct FocusChainMends {
    std::vector<QPointer<RecordField>> rows;
    bool queued = false;
};

FocusChainMends &focusChainMends()
{
    static FocusChainMends mends;
    return mends;
}

} // namespace

void RecordField::wantFocusChainMend(bool changed)
{
    if (m_stopped)
        return;
    if (changed)
        m_wholeMendWanted = true;
    else if (!m_focusChainMendWanted) {
        QWidget *window = this->window();
        m_mendAfter = window->previousInFocusChain();
    }
    if (std::exchange(m_focusChainMendWanted, true))
        return;
    FocusChainMends &mends = focusChainMends();
    mends.rows.emplace_back(this);
    if (!std::exchange(mends.queued, true))
        QMetaObject::invokeMethod(qApp, &RecordField::mendFocusChains, Qt::QueuedConnection);
}

void RecordField::mendFocusChains()
{
    FocusChainMends &mends = focusChainMends();
    mends.queued = false;
    const std::vector<QPointer<RecordField>> rows = std::exchange(mends.rows, {});
    struct Mend {
        RecordField *row;
        // The row's widgets that take the focus, in the order of the chain: those in the run of
        // the row's widgets that follows it, then the others (made later, at the chain's end).
        std::vector<QWidget *> members;
        std::size_t inRun = 0;
    };
    std::vector<Mend> mending;
    // The widgets out of their row's run, with their row's index in `mending`; and for each
    // window, how many of them its chain holds.
    QHash<QWidget *, std::size_t> strays;
    QHash<QWidget *, int> straysInWindow;
    // For a widget that was last in its window's chain, the rows holding a widget made since:
    // the rows of one notice share it, and the widgets after it are walked once.
    QHash<QWidget *, QSet<const RecordField *>> madeSince;
    const auto rowsMadeInSince = [&madeSince](QWidget *after) -> const QSet<const RecordField *> & {
        auto found = madeSince.find(after);
        if (found != madeSince.end())
            return *found;
        QSet<const RecordField *> made;
        QWidget *window = after->window();
        for (QWidget *at = after->nextInFocusChain(); at != window; at = at->nextInFocusChain())
            for (QWidget *up = at->parentWidget(); up && up != window; up = up->parentWidget())
                if (const auto *row = qobject_cast<const RecordField *>(up))
                    made.insert(row);
        return *madeSince.insert(after, std::move(made));
    };
    for (const QPointer<RecordField> &row : rows) {
        if (!row)
            continue;
        row->m_focusChainMendWanted = false;
        const bool whole = std::exchange(row->m_wholeMendWanted, false);
        const QPointer<QWidget> after = std::exchange(row->m_mendAfter, nullptr);
        if (row->m_stopped)
            continue;
        // A row left as it was at its notice needs no mend unless a widget was made in it since
        // (widgets made join the chain at its end, after the last one it held then).
        if (!whole && after && after->window() == row->window() && !rowsMadeInSince(after).contains(row.data()))
            continue;
        Mend mend{row.data(), {}, 0};
        for (QWidget *at = row->nextInFocusChain(); at != row && row->isAncestorOf(at); at = at->nextInFocusChain())
            if (takesFocusItself(at))
                mend.members.push_back(at);
        mend.inRun = mend.members.size();
        // The row's widgets that take the focus in its window's chain (a child window, a menu,
        // has a chain of its own), those out of the run with them.
        std::vector<QWidget *> focusable;
        const auto collect = [&focusable](const auto &self, const QObject *parent) -> void {
            for (QObject *child : parent->children())
                if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow()) {
                    if (takesFocusItself(static_cast<QWidget *>(child)))
                        focusable.push_back(static_cast<QWidget *>(child));
                    self(self, child);
                }
        };
        collect(collect, row.data());
        if (focusable.size() != mend.inRun) {
            const std::set<QWidget *> inRun(mend.members.begin(), mend.members.end());
            for (QWidget *child : focusable)
                if (!inRun.contains(child)) {
                    strays.insert(child, mending.size());
                    ++straysInWindow[row->window()];
                }
        }
        mending.push_back(std::move(mend));
    }
    // The strays are found from the chain's end, where widgets are made: in reverse order.
    std::vector<std::vector<QWidget *>> found(mending.size());
    for (auto it = straysInWindow.begin(); it != straysInWindow.end(); ++it) {
        QWidget *window = it.key();
        int left = it.value();
        for (QWidget *at = window->previousInFocusChain(); left > 0 && at != window; at = at->previousInFocusChain())
            if (const auto stray = strays.constFind(at); stray != strays.constEnd()) {
                found[stray.value()].push_back(at);
                --left;
            }
    }
    // From the last row up: setTabOrder looks back from a widget for the one before it that
    // takes the focus, over the widgets left without one (a menu's bar) at the chain's end.
    for (std::size_t i = mending.size(); i-- > 0;) {
        Mend &mend = mending[i];
        mend.members.insert(mend.members.end(), found[i].rbegin(), found[i].rend());
        const auto within = [](const QWidget *part, const QWidget *widget) {
            return part && (part == widget || part->isAncestorOf(widget));
        };
        const auto partOf = [&](const QWidget *widget) {
            return within(mend.row->m_input.data(), widget) ? 0 : within(mend.row->m_actionBar.data(), widget) ? 1 : 2;
        };
        std::vector<QWidget *> order = mend.members;
        std::stable_sort(order.begin(), order.end(),
                         [&](const QWidget *a, const QWidget *b) { return partOf(a) < partOf(b); });
        // The widgets of the run that keep their places stay as they are; the others follow
        // the last of them, or the row.
        std::size_t kept = 0;
        while (kept < mend.inRun && order[kept] == mend.members[kept])
            ++kept;
        if (kept == order.size())
            continue;
        // setTabOrder links only widgets that take the focus: the row takes it for the while.
        RecordField *row = mend.row;
        const Qt::FocusPolicy policy = row->focusPolicy();
        const bool lent = kept == 0 && policy == Qt::NoFocus;
        if (lent)
            row->setFocusPolicy(Qt::TabFocus);
        QWidget *previous = kept == 0 ? row : order[kept - 1];
        for (std::size_t k = kept; k < order.size(); ++k) {
            QWidget::setTabOrder(previous, order[k]);
            previous = order[k];
        }
        if (lent)
            row->setFocusPolicy(policy);
    }
}

void RecordField::hideAsEmpty()
{
    m_hiddenAsEmpty = true;
    setVisible(false);
}

QWidget *RecordField::focusTarget() const
{
    if (!m_focusTarget && m_inputTakesFocus)
        m_focusTarget = firstFocusable(m_input);
    if (auto *text = qobject_cast<SimpleTextEditingInput *>(m_focusTarget.data()); text && text->showsPaintedText())
        text->editor();
    return m_focusTarget;
}

void RecordField::focusInput()
{
    if (!m_focusTarget && m_inputTakesFocus)
        m_focusTarget = firstFocusable(m_input);
    QWidget *target = m_focusTarget ? m_focusTarget.data() : this;
    if (!target->hasFocus())
        target->setFocus(Qt::MouseFocusReason);
}

void RecordField::mousePressEvent(QMouseEvent *event)
{
    focusInput();
    QWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

FormPreviewOpener &previewOpener()
{
    static FormPreviewOpener opener;
    return opener;
}

// Empty rows and collapsed sub-group titles stay out of sight.
bool wantsShow(QWidget *row)
{
    if (auto *field = qobject_cast<RecordField *>(row))
        return !field->isEmptyRow();
    if (auto *group = qobject_cast<RecordGroup *>(row))
        return group->isVisibleRow();
    return true;
}

QString keyOf(const record::FormItemData &item)
{
    if (const auto *header = std::get_if<record::FormHeaderData>(&item))
        return QString::fromStdString("H:" + header->key());
    return QString::fromStdString("F:" + std::get<record::FormFieldData>(item).key());
}

} // namespace

FormPreviewOpener setFormPreviewOpener(FormPreviewOpener opener)
{
    return std::exchange(previewOpener(), std::move(opener));
}

TouchPanWhileTouched::TouchPanWhileTouched(QAbstractScrollArea *area) : QObject(area), m_area(area)
{
    m_area->viewport()->ungrabGesture(Qt::PanGesture);
}

void TouchPanWhileTouched::followWindow()
{
    // Touches come to the window of the nearest widget with one of its own: the window's.
    QWidget *host = m_area->windowHandle() ? m_area : m_area->nativeParentWidget();
    QWindow *window = host ? host->windowHandle() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool TouchPanWhileTouched::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::TouchBegin:
        m_touchDown = true;
        if (!m_holdsPan) {
            m_area->viewport()->grabGesture(Qt::PanGesture);
            m_holdsPan = true;
        }
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        m_touchDown = false;
        // Not before the gesture has taken the touch's end.
        QTimer::singleShot(0, this, [this] {
            if (!m_touchDown && m_holdsPan) {
                m_area->viewport()->ungrabGesture(Qt::PanGesture);
                m_holdsPan = false;
            }
        });
        break;
    default:
        break;
    }
    return false;
}

BackgroundDragScroll::BackgroundDragScroll(QAbstractScrollArea *area, std::function<void()> onPull)
    : QObject(area->viewport()), m_area(area), m_onPull(std::move(onPull)), m_drag(QApplication::startDragDistance())
{
    area->viewport()->installEventFilter(this);
}

bool BackgroundDragScroll::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        QScrollBar *vertical = m_area->verticalScrollBar();
        m_drag.press(mouse->position().toPoint(), QPoint(m_area->horizontalScrollBar()->value(), vertical->value()),
                     vertical->value() == vertical->minimum());
        break; // the press goes on: a click on the background does what it did
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_drag.pressed() || !(mouse->buttons() & Qt::LeftButton))
            break;
        const std::optional<QPoint> scroll = m_drag.move(mouse->position().toPoint());
        if (!scroll)
            break;
        m_area->horizontalScrollBar()->setValue(scroll->x());
        m_area->verticalScrollBar()->setValue(scroll->y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_drag.pressed())
            break;
        switch (m_drag.release(mouse->position().toPoint())) {
        case BackgroundDrag::End::Click:
            break;
        case BackgroundDrag::End::Drag:
            return true; // a drag is no click on what lies under its end
        case BackgroundDrag::End::Pull:
            m_onPull();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

RecordForm::RecordForm(std::shared_ptr<FormController> controller, RecordFormInputs inputs,
                       std::function<void()> requestRebuild, RecordFormState::Services services, QWidget *parent)
    : QScrollArea(parent),
      m_state(std::make_unique<RecordFormState>(std::move(controller), std::move(inputs), std::move(requestRebuild),
                                                std::move(services))),
      m_touchPan(new TouchPanWhileTouched(this)), m_content(new QWidget(this)), m_contentLayout(new QVBoxLayout(m_content))
{
    setObjectName(QStringLiteral("RecordForm"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QFont font = this->font();
    font.setPointSizeF(m_state->fontSize());
    m_content->setFont(font);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_rowsHolder = new QWidget(m_content);
    auto *holder = new QVBoxLayout(m_rowsHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->addWidget(m_rowsHolder);
    m_contentLayout->addStretch(1);
    setWidget(m_content);
    // The theme's scroll bars have no thickness. A form whose rows and buttons need more room
    // than a narrow pane leaves (a record beside an editor's list and the task drawer) would be
    // cut at the pane's edge with no way across: its horizontal bar is drawn as the grids' bars
    // are, from the first time it has a range (a style sheet costs a polish, so not before).
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        QScrollBar *bar = horizontalScrollBar();
        if (maximum > 0 && bar->styleSheet().isEmpty())
            bar->setStyleSheet(widgets::scrollbarStyleSheet(widgets::applyThemeOverrides(widgets::themeAt(this), false).scrollbar));
    });
    connect(m_state.get(), &RecordFormState::visibleItemsChanged, this, &RecordForm::applyVisibleItems);
    connect(m_state.get(), &RecordFormState::visibleItemsRenewed, this, &RecordForm::followShownRows);
    connect(m_state.get(), &RecordFormState::pullRefreshingChanged, this, &RecordForm::showPullSpinner);
    connect(m_state.get(), &RecordFormState::refreshFailureChanged, this, &RecordForm::showRefreshFailure);
    new BackgroundDragScroll(this, [this] { m_state->pullToRefresh(); });
    // Listened to before any row's field state is: the form holds its layouts before the rows
    // change.
    QPointer<RecordForm> self(this);
    m_recordListener = m_state->controller()->subscribe([self] {
        if (self)
            self->holdLayoutsForRecordChange();
    });
    showOverlay(true);
    m_state->start();
}

RecordForm::~RecordForm()
{
    m_tearingDown = true;
    releaseHeldLayouts();
    if (m_recordListener >= 0)
        m_state->controller()->unsubscribe(m_recordListener);
    m_state->dispose();
    // Rows shown in the last turn still wait with their deferred repaints and layout requests,
    // and every widget destroyed with an event pending searches the whole queue for it. Out of
    // sight those events do nothing, so they are delivered in one pass first (other widgets'
    // pending repaints and layouts of these two kinds just come a turn early).
    m_content->hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Rows (and their field states) go before the state, with the content in one go: a widget
    // destroyed takes its layout first and its children then go without telling it, so no
    // body's grid searches for each row that goes and lays itself out anew, as it would for
    // each row destroyed alone (a row taken out of the content goes alone first).
    for (QWidget *row : std::as_const(m_rows))
        if (row && !m_content->isAncestorOf(row))
            delete row;
    m_rows.clear();
    delete m_content;
    m_rowsBox = nullptr;
    m_rowsHolder = nullptr;
}

bool RecordForm::takeApartNextRows(int count)
{
    if (isVisible())
        return false;
    if (!m_tearingDown) {
        m_tearingDown = true;
        // A row deleted from a held layout would stay in it: a change just before the close may
        // still hold them.
        releaseHeldLayouts();
        m_state->controller()->unsubscribe(std::exchange(m_recordListener, -1));
        disconnect(m_state.get(), nullptr, this, nullptr);
        m_state->dispose();
        m_pendingRows = 0;
        // The rows left stop following their fields too: a record that changes meanwhile (the
        // closed page's record unloaded) would draw every one of them again in one turn.
        for (QWidget *row : std::as_const(m_rows))
            if (auto *field = qobject_cast<RecordField *>(row))
                field->stopFollowing();
    }
    // Each row leaves the maps before it goes: nothing of the form finds it afterwards. (Keys
    // of hidden fields map to no row.)
    std::vector<QWidget *> slice;
    for (auto it = m_rows.begin(); it != m_rows.end() && int(slice.size()) < count;) {
        if (it.value())
            slice.push_back(it.value());
        it = m_rows.erase(it);
    }
    m_laidOut.clear();
    for (Body &body : m_bodies)
        body.laidOut.clear();
    for (QWidget *row : slice)
        delete row;
    return !slice.empty();
}

RecordField *RecordForm::fieldRow(const QString &key) const
{
    return qobject_cast<RecordField *>(m_rows.value(QStringLiteral("F:") + key));
}

RecordGroup *RecordForm::groupRow(const QString &key) const
{
    return qobject_cast<RecordGroup *>(m_rows.value(QStringLiteral("H:") + key));
}

void RecordForm::showOverlay(bool on)
{
    if (on && !m_overlay) {
        m_overlay = new OverlayProgressWidget(m_content);
        m_contentLayout->insertWidget(0, m_overlay, 1);
    } else if (!on && m_overlay) {
        delete m_overlay;
    }
}

void RecordForm::showLoadFailure(const std::optional<std::string> &text)
{
    if (!text) {
        delete m_loadFailure;
        return;
    }
    if (!m_loadFailure) {
        auto *label = new QLabel(m_content);
        label->setObjectName(QStringLiteral("recordLoadFailure"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setContentsMargins(24, 24, 24, 24);
        QPalette grey = label->palette();
        grey.setColor(QPalette::WindowText, QColor(0, 0, 0, 138));
        label->setPalette(grey);
        m_loadFailure = label;
        m_contentLayout->insertWidget(0, label, 1);
    }
    m_loadFailure->setText(QString::fromStdString(*text));
}

void RecordForm::showRefreshFailure()
{
    const auto &visible = m_state->visibleItems();
    const std::optional<std::string> &text = m_state->refreshFailureText();
    if (!text || !visible || visible->empty()) {
        if (m_refreshFailure) {
            delete m_refreshFailure;
            setViewportMargins(0, 0, 0, 0);
        }
        return;
    }
    if (!m_refreshFailure) {
        // White on the red of the error snack bars, across the form's width.
        auto *bar = new QLabel(this);
        bar->setObjectName(QStringLiteral("recordRefreshFailure"));
        bar->setWordWrap(true);
        bar->setTextFormat(Qt::PlainText);
        bar->setContentsMargins(16, 8, 16, 8);
        bar->setAutoFillBackground(true);
        QPalette red = bar->palette();
        red.setColor(QPalette::Window, QColor::fromRgba(theme::errorTextColor));
        red.setColor(QPalette::WindowText, QColor::fromRgba(theme::snackBarTextColor));
        bar->setPalette(red);
        m_refreshFailure = bar;
    }
    m_refreshFailure->setText(QString::fromStdString(*text));
    placeRefreshFailure();
    m_refreshFailure->show();
    m_refreshFailure->raise();
}

void RecordForm::placeRefreshFailure()
{
    if (!m_refreshFailure)
        return;
    const int height = m_refreshFailure->heightForWidth(width());
    if (viewportMargins().top() != height)
        setViewportMargins(0, height, 0, 0);
    m_refreshFailure->setGeometry(0, 0, width(), height);
}

void RecordForm::buildControls()
{
    const bool wanted = RecordFormLayout::showsControlButtons(*m_state->visibleItems());
    if (!wanted) {
        delete m_controls;
        return;
    }
    if (m_controls)
        return;
    m_controls = new QWidget(m_content);
    m_controls->setObjectName(QStringLiteral("ControlButtons"));
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    const std::map<QString, QString> icons{{QStringLiteral("Refresh"), QStringLiteral("refresh")},
                                           {QStringLiteral("Preview Form"), QStringLiteral("visibility")},
                                           {QStringLiteral("Expand All"), QStringLiteral("expand_more")},
                                           {QStringLiteral("Collapse All"), QStringLiteral("expand_less")}};
    const QColor text = widgets::MiravoltTheme::of(this).newAppbarTextColor();
    for (const QString &label : RecordFormLayout::controlButtons(m_state->inputs().tabID)) {
        auto *button = new QToolButton(m_controls);
        button->setObjectName(label);
        button->setText(label);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const bool preview = label == QStringLiteral("Preview Form");
        const QColor colour = preview ? palette().color(QPalette::ButtonText) : text;
        button->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(icons.at(label)), 18, colour)));
        QFont font = button->font();
        font.setPointSizeF(preview ? 14 : m_state->fontSize());
        button->setFont(font);
        if (!preview)
            button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border-radius: 4px; }").arg(colour.name(QColor::HexArgb)));
        connect(button, &QToolButton::clicked, this, [this, label] {
            if (label == QStringLiteral("Refresh"))
                m_state->onRefresh();
            else if (label == QStringLiteral("Preview Form"))
                previewFormConfiguration();
            else if (label == QStringLiteral("Expand All"))
                m_state->expandAllGroups();
            else
                m_state->collapseAllGroups();
        });
        row->addWidget(button);
    }
    m_contentLayout->insertWidget(0, m_controls);
}

void RecordForm::previewFormConfiguration()
{
    const meta::Record &record = m_state->controller()->record();
    std::optional<miravolt_api::FormConfig> config;
    const meta::LooseValue payload = record["FormConfiguration"];
    if (const auto *message = std::get_if<meta::WireMessage>(&payload)) {
        if (const auto *found = dynamic_cast<const miravolt_api::FormConfig *>(message->get()))
            config = *found;
    }
    const auto &key = record.recordKey().objectKey();
    const QString title = RecordFormLayout::previewTitle(key.objecttype());
    if (previewOpener())
        previewOpener()(this, title, config, key);
    else
        meta::consolePrint("no preview dialog to open " + title.toStdString());
}

QWidget *RecordForm::makeRow(std::size_t position, const FormSessionFacts &facts, const RecordFormRules &rules)
{
    const auto &items = *m_state->visibleItems();
    const auto &item = items[position];
    if (const auto *field = std::get_if<record::FormFieldData>(&item)) {
        if (RecordFormLayout::hidesField(*field, rules, facts))
            return nullptr;
        auto *row = new RecordField(field->field(), m_state->controller()->recordController(),
                                    RecordFormLayout::forcedReadOnly(m_state->inputs(), rules),
                                    m_state->inputs().isPreviewDialog, m_state->fontSize(), rowParent(position),
                                    rowWidth(*field));
        if (RecordFormLayout::excludePadding(m_state->controller()->record().recordKey()))
            row->setContentsMargins(0, 0, 10, 0);
        return row;
    }
    const auto &header = std::get<record::FormHeaderData>(item);
    if (RecordFormLayout::shouldHideGroupHeaderView(header, rules.objectType(), facts))
        return nullptr;
    RecordGroup::Options options{.formId = QString::fromStdString(header.formId),
                                 .name = QString::fromStdString(header.name),
                                 .expanded = !header.collapsed,
                                 .isSubGroup = header.isSubGroup,
                                 .bottomMargin = RecordFormLayout::shouldAddBottomMarginForGroup(items, position, rules, facts),
                                 .fontSize = m_state->fontSize()};
    RecordFormState *state = m_state.get();
    return new RecordGroup(
        options,
        [state](const QString &formId, const QString &name) {
            state->toggleCollapsedStateForFormGroup(formId.toStdString(), name.toStdString());
        },
        [state] { state->toggleCollapsedStateForEntireForm(); }, rowParent(position));
}

void RecordForm::holdLayoutsForRecordChange()
{
    // A change of the record (a load, a save, a command's end) turns many rows at once, each
    // drawn again in place or made anew. Every view a row shows under the shown form (a date
    // input's new picker shows a turn later) lays out each layout above it at once, and the
    // rows laid out anew in between had asked their bodies again: with a hundred rows the
    // whole form was laid out once for each such view, some thirty times in one turn. Held,
    // the form's own layouts take the rows' new sizes once they are let go.
    if (m_tearingDown || m_slicing || !m_heldForChange.empty() || !isVisible() || !m_rowsBox || m_rows.isEmpty())
        return;
    std::vector<QLayout *> layouts{m_contentLayout, m_rowsHolder->layout(), m_rowsBox->layout()};
    for (const Body &body : std::as_const(m_bodies))
        if (body.widget)
            layouts.push_back(body.widget->layout());
    for (QLayout *layout : layouts)
        if (layout && layout->isEnabled()) {
            layout->setEnabled(false);
            m_heldForChange.emplace_back(layout);
        }
    if (m_heldForChange.empty())
        return;
    // Let go once the events the change posts are taken: rows made anew show their new views
    // in the next turn (a deferred show lays out every layout above the view at once), and
    // their layout requests come with them. What is posted in a turn is delivered in the next,
    // so the release is posted again from there.
    QPointer<RecordForm> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                QMetaObject::invokeMethod(
                    self.data(),
                    [self] {
                        if (self)
                            self->releaseHeldLayouts();
                    },
                    Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void RecordForm::releaseHeldLayouts()
{
    if (m_heldForChange.empty())
        return;
    const std::vector<QPointer<QLayout>> held = std::exchange(m_heldForChange, {});
    // A held layout asked again took no request: each is asked once more, outermost first, and
    // lays itself out only if it was (none of their widgets is resized while held: the form's
    // own resize lets them go first). A change that redrew nothing costs no layout.
    for (const QPointer<QLayout> &layout : held)
        if (layout) {
            layout->setEnabled(true);
            if (!m_tearingDown && layout->parentWidget())
                QCoreApplication::postEvent(layout->parentWidget(), new QEvent(QEvent::LayoutRequest));
        }
}

void RecordForm::applyVisibleItems()
{
    if (m_tearingDown)
        return;
    if (m_slicing) {
        // Rows are being made with the layouts held still: new items are taken once that ends.
        meta::afterFrame(this, [this] { applyVisibleItems(); });
        return;
    }
    const auto &visible = m_state->visibleItems();
    // A widget deleted from a held layout would stay in it: the layouts are let go before
    // anything leaves them.
    if (!visible || visible->empty() || m_overlay || m_loadFailure ||
        (m_controls && !RecordFormLayout::showsControlButtons(*visible)))
        releaseHeldLayouts();
    if (!visible || visible->empty()) {
        delete m_controls;
        // The rows first: they may be inside the box.
        qDeleteAll(m_rows);
        m_rows.clear();
        delete m_rowsBox;
        m_rowsBox = nullptr;
        m_order.clear();
        m_bodyKeysForMultiColumn.reset();
        m_laidOut.clear();
        m_pendingRows = 0;
        const std::optional<std::string> failure = m_state->loadFailureText();
        showLoadFailure(failure);
        showOverlay(!failure);
        showRefreshFailure();
        return;
    }
    showLoadFailure(std::nullopt);
    showOverlay(false);
    showRefreshFailure();
    buildControls();

    m_order.clear();
    m_bodyKeysForMultiColumn.reset();
    std::set<QString> wanted;
    for (const auto &item : *visible) {
        m_order.push_back(keyOf(item));
        wanted.insert(m_order.back());
    }
    // Rows whose key left the visible items go; the others are kept as they are.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!wanted.contains(it.key())) {
            releaseHeldLayouts();
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // Headers take their present state in place.
    const FormSessionFacts facts = m_state->sessionFacts();
    const RecordFormRules rules = m_state->rules(facts);
    for (std::size_t i = 0; i < visible->size(); ++i) {
        const auto *header = std::get_if<record::FormHeaderData>(&(*visible)[i]);
        if (!header)
            continue;
        if (auto *group = qobject_cast<RecordGroup *>(m_rows.value(m_order[i]))) {
            group->setExpanded(!header->collapsed);
            group->setBottomMargin(RecordFormLayout::shouldAddBottomMarginForGroup(*visible, i, rules, facts));
        }
    }
    // New items make their rows from the start (rows waiting for the two columns are placed
    // with them).
    m_layOutFirst = false;
    layoutSlice();
}

void RecordForm::followShownRows()
{
    // The same items: only a row that has something to show now is placed among the others.
    // Rows still to be made, and a slice under way, take it in their own turn.
    if (!std::exchange(m_rowFramed, false) || m_tearingDown || m_slicing || m_pendingRows > 0 || m_sliceQueued ||
        m_overlay || m_loadFailure)
        return;
    if (m_state->multiColumn())
        layoutMultiColumn();
    else
        layoutSingleColumn(m_order);
}

void RecordForm::layoutSlice()
{
    m_sliceQueued = false;
    if (m_tearingDown)
        return;
    const auto &visible = m_state->visibleItems();
    if (!visible)
        return;
    if (std::exchange(m_layOutFirst, false) && m_state->multiColumn()) {
        // A turn that places the rows waiting in the two columns, and makes none.
        m_waitingRows = 0;
        layoutMultiColumn();
        if (m_pendingRows > 0 && !m_sliceQueued) {
            m_sliceQueued = true;
            meta::afterFrame(this, [this] { layoutSlice(); });
        }
        return;
    }
    // Rows to make are made and placed with the layouts paused as below.
    if (std::any_of(m_order.begin(), m_order.end(), [this](const QString &key) { return !m_rows.contains(key); }))
        releaseHeldLayouts();
    const FormSessionFacts facts = m_state->sessionFacts();
    const RecordFormRules rules = m_state->rules(facts);
    const bool multiColumn = m_state->multiColumn();
    const bool singleBox = m_rowsBox && !m_rowsBox->property("multi").toBool();
    // Rows left over from the slice before: the form is being made a slice at a time.
    const bool continuing = m_pendingRows > 0;
    bool layOutNext = false;
    {
        // New rows are made in the rows box of the single column, or in the content until the
        // two columns take them.
        const LayoutPause pause{singleBox && !multiColumn ? m_rowsBox->layout() : nullptr, m_contentLayout};
        const QScopedValueRollback<bool> slicing(m_slicing, true);
        std::vector<QWidget *> made;
        m_pendingRows = 0;
        const int sliceRows = m_rows.isEmpty() ? rowsInFirstSlice : rowsPerSlice;
        // The group body each field will be made in: its run's header. The items change only
        // with a new order, which drops these.
        if (m_bodyKeysForMultiColumn != multiColumn) {
            m_bodyKeys.clear();
            if (multiColumn)
                for (const auto &run : RecordFormLayout::runs(*visible))
                    if (!run.empty() && std::holds_alternative<record::FormHeaderData>((*visible)[run.front()]))
                        for (std::size_t k = 1; k < run.size(); ++k)
                            m_bodyKeys.insert(m_order[run[k]], m_order[run.front()]);
            m_bodyKeysForMultiColumn = multiColumn;
        }
        for (std::size_t i = 0; i < m_order.size(); ++i) {
            if (m_rows.contains(m_order[i]))
                continue;
            if (int(made.size()) >= sliceRows) {
                ++m_pendingRows;
                continue;
            }
            QWidget *row = makeRow(i, facts, rules);
            placeAfterRowAbove(i, row);
            m_rows.insert(m_order[i], row);
            made.push_back(row);
        }
        const bool columnsShown =
            m_rowsBox && m_rowsBox->property("multi").toBool() && m_rowsHolder->layout()->indexOf(m_rowsBox) >= 0;
        // Rows made a slice at a time are laid out in the two columns in a turn after the one
        // that makes them (the last ones, and each `rowsPerColumnsLayout`).
        if (multiColumn && columnsShown && continuing)
            m_waitingRows += int(made.size());
        layOutNext = multiColumn && columnsShown && continuing && !made.empty() &&
                     (m_pendingRows == 0 || m_waitingRows >= rowsPerColumnsLayout);
        m_layOutFirst = layOutNext;
        if (!multiColumn) {
            layoutSingleColumn(m_order);
        } else if ((m_pendingRows == 0 && !layOutNext) || !columnsShown) {
            m_waitingRows = 0;
            layoutMultiColumn();
        } else {
            // The two columns are laid out for the first screenful and again once every row
            // exists; the rows made in between wait out of sight. A row made under the shown
            // form is hidden already; one made while the form is out of sight would show
            // with it, so it is hidden on purpose.
            for (QWidget *row : made)
                if (row && !row->isHidden())
                    row->hide();
        }
    }
    if ((m_pendingRows > 0 || layOutNext) && !m_sliceQueued) {
        m_sliceQueued = true;
        meta::afterFrame(this, [this] { layoutSlice(); });
    }
}

void RecordForm::placeAfterRowAbove(std::size_t position, QWidget *row)
{
    if (!row)
        return;
    QWidget *above = nullptr;
    for (std::size_t i = position; i > 0 && !above; --i)
        above = m_rows.value(m_order[i - 1]);
    if (!above)
        return;
    // The last of the widgets the row above made with it; a row made at once in order (as the
    // slices of a new form are) follows it already.
    QWidget *last = above;
    for (QWidget *at = above->nextInFocusChain(); at != above && above->isAncestorOf(at); at = at->nextInFocusChain())
        last = at;
    if (row->previousInFocusChain() != last)
        placeAfterInFocusChain(last, row);
}

void RecordForm::layoutSingleColumn(const std::vector<QString> &order)
{
    std::vector<QString> shown;
    for (const QString &key : order) {
        if (m_rows.contains(key))
            shown.push_back(key);
    }
    if (m_rowsBox && !m_rowsBox->property("multi").toBool() && shown == m_laidOut)
        return;
    releaseHeldLayouts();
    ensureRowsBox(false);
    if (m_rowsHolder->layout()->indexOf(m_rowsBox) < 0) {
        m_rowsHolder->layout()->addWidget(m_rowsBox);
        // A box made while the form shows would otherwise stay hidden.
        m_rowsBox->show();
    }
    auto *layout = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    std::vector<QWidget *> wanted;
    for (const QString &key : shown)
        if (QWidget *row = m_rows.value(key))
            wanted.push_back(row);
    // Rows laid out already keep their places when their order holds; new rows go in
    // between. (A deleted row has left the layout by itself.)
    std::vector<QWidget *> present;
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *row = layout->itemAt(i)->widget())
            present.push_back(row);
    const std::set<QWidget *> presentSet(present.begin(), present.end());
    std::vector<QWidget *> kept;
    for (QWidget *row : wanted)
        if (presentSet.contains(row))
            kept.push_back(row);
    if (layout->count() > 0 && kept == present) {
        int index = 1;
        for (QWidget *row : wanted) {
            if (!presentSet.contains(row)) {
                if (row->parentWidget() != m_rowsBox)
                    row->setParent(m_rowsBox);
                layout->insertWidget(index, row);
                if (wantsShow(row))
                    row->show();
            }
            ++index;
        }
        m_laidOut = shown;
        return;
    }
    while (QLayoutItem *taken = layout->takeAt(0))
        delete taken;
    layout->addSpacing(1);
    for (const QString &key : shown) {
        if (QWidget *row = m_rows.value(key)) {
            if (row->parentWidget() != m_rowsBox)
                row->setParent(m_rowsBox);
            layout->addWidget(row);
            if (wantsShow(row))
                row->show();
        }
    }
    if (!RecordFormLayout::excludePadding(m_state->controller()->record().recordKey()))
        layout->addSpacing(24);
    m_laidOut = shown;
}

bool RecordForm::ensureRowsBox(bool multi)
{
    if (m_rowsBox && m_rowsBox->property("multi").toBool() == multi)
        return false;
    releaseHeldLayouts();
    // Rows outlive the box they were laid out in.
    for (QWidget *row : m_rows)
        if (row && row->parentWidget() != m_content)
            row->setParent(m_content);
    delete m_rowsBox;
    m_bodies.clear();
    m_laidOut.clear();
    // Made in its holder: a box moved there would be polished again with every row in it.
    m_rowsBox = new QWidget(m_rowsHolder);
    m_rowsBox->setProperty("multi", multi);
    auto *layout = new QVBoxLayout(m_rowsBox);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return true;
}

QWidget *RecordForm::rowParent(std::size_t position)
{
    // Every widget of the client is under the application's style sheet, and a widget moved to
    // another parent is polished again with all its children: new rows are made where they
    // will be laid out, a header in the box of the two columns and a field in its group's body.
    if (!m_state->multiColumn()) {
        ensureRowsBox(false);
        return m_rowsBox;
    }
    const auto &visible = *m_state->visibleItems();
    ensureRowsBox(true);
    if (std::holds_alternative<record::FormHeaderData>(visible[position]))
        return m_rowsBox;
    const QString headerKey = m_bodyKeys.value(m_order[position]);
    if (headerKey.isEmpty())
        return m_content;
    Body &body = m_bodies[headerKey];
    if (!body.widget) {
        body.widget = new QWidget(m_rowsBox);
        body.laidOut.clear();
    }
    return body.widget;
}

double RecordForm::groupBodyWidth() const
{
    const int inset = RecordFormLayout::excludePadding(m_state->controller()->record().recordKey()) ? 0 : 70;
    return std::max(0, viewport()->width() - inset);
}

int RecordForm::rowWidth(const record::FormFieldData &field) const
{
    if (!isVisible())
        return 0;
    if (!m_state->multiColumn())
        return viewport()->width();
    const int body = int(groupBodyWidth());
    const int columns = RecordFormLayout::columnCount(body, m_state->compactView());
    if (columns <= 1 || RecordFormLayout::isFullWidthField(field))
        return body;
    return (body - (columns - 1) * 20) / columns;
}

void RecordForm::layoutMultiColumn()
{
    const auto &visible = *m_state->visibleItems();
    const int columns = RecordFormLayout::columnCount(groupBodyWidth(), m_state->compactView());
    // The same rows in the same columns keep their boxes (and the focus of their inputs).
    std::vector<QString> shown{QString::number(columns)};
    for (const QString &key : m_order) {
        QWidget *row = m_rows.value(key);
        if (row && wantsShow(row))
            shown.push_back(key);
    }
    if (m_rowsBox && m_rowsBox->property("multi").toBool() && shown == m_laidOut)
        return;
    releaseHeldLayouts();
    m_columns = columns;
    // Every widget of the client is under the application's style sheet, and a widget moved to
    // another parent is polished again with all its children: a row is moved only when it
    // changes its group's body, and a group whose rows stay as they are keeps its grid.
    ensureRowsBox(true);
    m_laidOut = shown;
    // A box not yet in its holder's layout is new (its rows may have been made in it already).
    const bool newBox = m_rowsHolder->layout()->indexOf(m_rowsBox) < 0;
    auto *boxLayout = static_cast<QVBoxLayout *>(m_rowsBox->layout());
    // A body shown in the shown box lays the box out at once, at the height it had before, so
    // each body shown would squeeze the bodies above it into that height and lay out all their
    // rows again: the box and its holder are held still until every body is in place and the
    // box, the holder and the content have the heights they will take.
    std::optional<LayoutPause> held;
    if (!newBox)
        held.emplace(std::initializer_list<QLayout *>{boxLayout, m_rowsHolder->layout()});
    const bool pad = !RecordFormLayout::excludePadding(m_state->controller()->record().recordKey());
    // The content, its holder and the box take the view's width (none has margins), less the
    // scroll bar that the rows will call for: laid out at the width the view is left with, they
    // are not laid out again when it shows.
    int boxWidth = viewport()->width();
    if (held && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && verticalScrollBar()->isHidden() &&
        callsForScrollBar(visible))
        boxWidth -= verticalScrollBar()->sizeHint().width();
    const int bodyInner = boxWidth - (pad ? 70 : 0);
    const int cellWidth = (bodyInner - (m_columns - 1) * 20) / std::max(1, m_columns);
    while (QLayoutItem *taken = boxLayout->takeAt(0))
        delete taken;
    std::set<QWidget *> placed;
    QHash<QString, Body> bodies;
    for (const auto &run : RecordFormLayout::runs(visible)) {
        if (run.empty() || !std::holds_alternative<record::FormHeaderData>(visible[run.front()]))
            continue;
        const QString &headerKey = m_order[run.front()];
        if (QWidget *header = m_rows.value(headerKey)) {
            if (header->parentWidget() != m_rowsBox)
                header->setParent(m_rowsBox);
            boxLayout->addWidget(header);
            placed.insert(header);
            if (wantsShow(header))
                header->show();
        }
        // The body's rows: each with whether it takes the whole width.
        std::vector<std::pair<RecordField *, bool>> rows;
        QStringList signature{QString::number(m_columns)};
        for (std::size_t k = 1; k < run.size(); ++k) {
            const auto *field = std::get_if<record::FormFieldData>(&visible[run[k]]);
            if (!field)
                continue;
            auto *row = qobject_cast<RecordField *>(m_rows.value(m_order[run[k]]));
            if (!row || row->isEmptyRow())
                continue;
            const bool fullWidth = RecordFormLayout::isFullWidthField(*field);
            rows.emplace_back(row, fullWidth);
            signature << m_order[run[k]] + (fullWidth ? QStringLiteral("|w") : QString());
        }
        Body body = m_bodies.take(headerKey);
        if (!body.widget) {
            body.widget = new QWidget(m_rowsBox);
            body.laidOut.clear();
        }
        // A row shown in a shown body lays out its body (and every box above it) at once, so each
        // row shown there would lay the whole body out again: the body is taken out of sight
        // while its grid changes and its rows show, and comes back laid out once (unless it holds
        // the focus, which hiding would hand on to the next input).
        bool bodyHeld = false;
        if (!body.widget->isHidden() && !body.widget->isAncestorOf(QApplication::focusWidget()) &&
            std::any_of(rows.begin(), rows.end(), [](const auto &entry) { return entry.first->isHidden(); })) {
            body.widget->hide();
            bodyHeld = true;
        }
        if (body.laidOut != signature) {
            body.laidOut = signature;
            // A new grid in place of the old: the rows staying in the body are not moved.
            delete body.widget->layout();
            auto *grid = new QGridLayout(body.widget);
            grid->setContentsMargins(pad ? 35 : 0, 0, pad ? 35 : 0, 0);
            grid->setHorizontalSpacing(20);
            int r = 0;
            int c = 0;
            for (const auto &[row, fullWidth] : rows) {
                if (row->parentWidget() != body.widget)
                    row->setParent(body.widget);
                if (fullWidth) {
                    if (c != 0) {
                        ++r;
                        c = 0;
                    }
                    grid->addWidget(row, r++, 0, 1, m_columns);
                } else {
                    grid->addWidget(row, r, c);
                    if (++c >= m_columns) {
                        c = 0;
                        ++r;
                    }
                }
            }
            for (int column = 0; column < m_columns; ++column)
                grid->setColumnStretch(column, 1);
        }
        for (const auto &[row, fullWidth] : rows) {
            placed.insert(row);
            // Moved under the box while it is out of sight, a row shows with it, laid out once
            // at its place; only a row hidden on purpose is shown here, at the size its cell
            // will give it (showing lays it out at its present size).
            if (row->isHidden()) {
                if (held && boxWidth > 0)
                    fitHeight(row, fullWidth ? bodyInner : cellWidth);
                row->show();
            }
        }
        boxLayout->addWidget(body.widget);
        if (body.widget->isHidden() && (!newBox || bodyHeld)) {
            // Showing lays the body's grid out at the body's present size: it takes the height
            // its rows need first.
            if (boxWidth > 0)
                fitHeight(body.widget, boxWidth);
            body.widget->show();
        }
        bodies.insert(headerKey, body);
    }
    boxLayout->addSpacing(15);
    // Rows not laid out (items before the first header, empty rows) stay out of sight, out of
    // the bodies that go.
    for (QWidget *row : m_rows)
        if (row && !placed.contains(row)) {
            if (row->parentWidget() != m_content) {
                bool inKeptBody = false;
                for (const Body &body : bodies)
                    inKeptBody = inKeptBody || row->parentWidget() == body.widget;
                if (!inKeptBody)
                    row->setParent(m_content);
            }
            row->hide();
        }
    for (const Body &gone : m_bodies)
        delete gone.widget;
    m_bodies = std::move(bodies);
    if (held && boxWidth > 0) {
        // The box at its height, then the holder around it, then the content as the scroll
        // area sizes it (as wide as the view is left, at least as high): each layout let go
        // finds its widget at its size. Each asks the layout above it again.
        fitHeight(m_rowsBox, boxWidth);
        m_rowsBox->updateGeometry();
        fitHeight(m_rowsHolder, boxWidth);
        m_rowsHolder->updateGeometry();
        if (m_content->hasHeightForWidth())
            m_content->resize(boxWidth, std::max(viewport()->height(), m_content->heightForWidth(boxWidth)));
    }
    if (newBox) {
        m_rowsHolder->layout()->addWidget(m_rowsBox);
        // Showing lays a widget out at its present size: the box takes its final width (and the
        // height it needs at it) first, so that its rows are laid out once, not at a made-up size
        // and then again.
        const int width = m_rowsHolder->contentsRect().width();
        if (width > 0) {
            m_rowsBox->ensurePolished();
            m_rowsBox->resize(width, m_rowsBox->heightForWidth(width));
        }
        m_rowsBox->show();
    }
}

bool RecordForm::callsForScrollBar(const std::vector<record::FormItemData> &visible) const
{
    // No row is lower than this (a label and a one-line input); a guess too low or too high
    // only costs the rows one layout more.
    constexpr int lowestRow = 40;
    int height = 0;
    for (const auto &run : RecordFormLayout::runs(visible)) {
        int cells = 0;
        for (std::size_t k = 0; k < run.size(); ++k) {
            QWidget *row = m_rows.value(m_order[run[k]]);
            if (row && wantsShow(row))
                ++cells;
        }
        height += (cells + std::max(1, m_columns) - 1) / std::max(1, m_columns) * lowestRow;
    }
    return height > viewport()->height();
}

void RecordForm::resizeEvent(QResizeEvent *event)
{
    // The content takes the view's size in the scroll area's resize, laid out by its layout.
    releaseHeldLayouts();
    QScrollArea::resizeEvent(event);
    placeRefreshFailure();
    placePullSpinner();
    if (!m_tearingDown && m_state->multiColumn() && m_state->visibleItems() && !m_state->visibleItems()->empty() &&
        RecordFormLayout::columnCount(groupBodyWidth(), m_state->compactView()) != m_columns)
        layoutMultiColumn();
}

void RecordForm::showPullSpinner(bool on)
{
    if (!m_pullSpinner) {
        if (!on)
            return;
        // Made at the first pull: most forms are never pulled.
        auto *spinner = new widgets::ProgressCircle(pullSpinnerSize, 2.5, widgets::themeAt(this).colorScheme.primary, viewport());
        spinner->setObjectName(QStringLiteral("refreshSpinner"));
        spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pullSpinner = spinner;
    }
    if (on) {
        placePullSpinner();
        m_pullSpinner->raise();
    }
    m_pullSpinner->setVisible(on);
}

void RecordForm::placePullSpinner()
{
    if (!m_pullSpinner)
        return;
    // The circle turns where it hides no control: in the free room left of the control buttons,
    // on their row, or below the row when the buttons leave no room; at the top's middle in a
    // form without them. (A pull starts only at the top, so the row is in sight.)
    constexpr int gap = 8;
    int left = (viewport()->width() - pullSpinnerSize) / 2;
    int top = pullSpinnerTop;
    if (m_controls && m_controls->isVisibleTo(this)) {
        const QRect row(m_controls->mapTo(viewport(), QPoint()), m_controls->size());
        int firstButton = row.right();
        for (const QToolButton *button : m_controls->findChildren<QToolButton *>())
            if (button->isVisibleTo(m_controls))
                firstButton = std::min(firstButton, row.left() + button->x());
        if (firstButton - row.left() >= pullSpinnerSize + 2 * gap) {
            left = row.left() + (firstButton - row.left() - pullSpinnerSize) / 2;
            top = row.top() + (row.height() - pullSpinnerSize) / 2;
        } else {
            top = row.bottom() + 1 + gap;
        }
    }
    m_pullSpinner->setGeometry(left, std::max(0, top), pullSpinnerSize, pullSpinnerSize);
}

void RecordForm::showEvent(QShowEvent *event)
{
    m_touchPan->followWindow();
    QScrollArea::showEvent(event);
}

void RecordForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5) {
        m_state->onRefresh();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

} // namespace form

#include "moc_record_form.cpp"
