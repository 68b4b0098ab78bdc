/*
 * Builds the controls that save a record or open the page's task drawer, and keeps them in step
 * with the record. saveControlRulesOf() turns the controller's state and the display modes into a
 * rules value, from which the widgets take their look, enablement and badge.
 * SaveOrOpenDrawerButton chooses which buttons exist and passes the enablement down;
 * SaveRecordButton draws the save control and runs the save action on a press. Both subscribe to
 * the same controller and refresh through their own update(), which replaces child widgets just
 * when a remembered look or choice no longer fits. The drawer itself is reached through a
 * process-wide pair of functions that starts out empty.
 */
#include "form/save_record_button.h"

#include "api/helpers/financial_utilities.h"
#include "meta/records/record_controller.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/buttons/text_button.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/observable_values.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace form {

// The controller must have a current state, as it is dereferenced at once. The remaining rules,
// such as the dialog and drawer ones, are filled in by SaveOrOpenDrawerButton::update().
SaveControlRules saveControlRulesOf(const meta::RecordController &controller, bool completionForm, bool workstation)
{
    const auto state = controller.currentState();
    SaveControlRules rules;
    rules.op = state->op();
    rules.resultIsError = state->result() && state->result()->isFailure();
    // A command record has no change count here, so nChanges stays as the rules start it and no
    // number is worked out for the badge.
    if (state->kind() == meta::RecordState::Kind::Object)
        rules.nChanges = state->objectRecord().changes().size();
    rules.completionForm = completionForm;
    rules.workstation = workstation;
    rules.newBrandTheme = widgets::newBrandThemeActive().value();
    rules.financialUtility = api::isTypeFinancialUtility(state->recordKey().objectKey().objecttype());
    return rules;
}

namespace {

widgets::MiravoltTickStatus tickStatus(SaveControlRules::Status status)
{
    // Without a default branch the compiler can warn when a status is added and not mapped; a
    // value that matches no case ends as None.
    switch (status) {
    case SaveControlRules::Status::Busy:
        return widgets::MiravoltTickStatus::Busy;
    case SaveControlRules::Status::Broken:
        return widgets::MiravoltTickStatus::Broken;
    case SaveControlRules::Status::None:
        break;
    }
    return widgets::MiravoltTickStatus::None;
}

// The theme's small headline size.
constexpr double headlineSmall = 24;

EndDrawerAccess &endDrawerAccess()
{
    static EndDrawerAccess access;
    return access;
}

bool workstation() { return widgets::workstationMode().value(); }

} // namespace

// Returns the access that was in force, so the caller can put it back.
EndDrawerAccess setEndDrawerAccess(EndDrawerAccess access) { return std::exchange(endDrawerAccess(), std::move(access)); }

bool hasEndDrawer(const QWidget *context)
{
    // With no access installed the answer is false, and openEndDrawer() likewise does nothing.
    const auto &access = endDrawerAccess();
    return access.hasEndDrawer && access.hasEndDrawer(context);
}

void openEndDrawer(QWidget *context)
{
    if (const auto &access = endDrawerAccess(); access.openEndDrawer)
        access.openEndDrawer(context);
}

// ---------------------------------------------------------------------------------------------

IconOverlay::IconOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IconOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The overlay sits in no layout, so it follows its parent's size through this event filter.
    // The parent is therefore required and must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void IconOverlay::setCount(std::optional<std::size_t> count)
{
    m_count = count;
    // An unknown count and a count of 0 both hide the badge.
    setVisible(count && *count > 0);
    // Siblings created later are stacked above the overlay, so it is lifted again.
    raise();
    update();
}

bool IconOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    // The resize is only observed; returning true would keep it from the parent.
    return false;
}

void IconOverlay::paintEvent(QPaintEvent *)
{
    if (!m_count || *m_count == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 99 is still written out, 100 becomes "99+", which bounds the width of the badge.
    const QString text = *m_count > 99 ? QStringLiteral("99+") : QString::number(*m_count);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    // The badge is at least as wide as its height of 16, so one digit gives a circle: a text 6 px
    // wide needs 12 and gets 16, one 20 px wide gets 26.
    const int width = std::max(16, painter.fontMetrics().horizontalAdvance(text) + 6);
    const QRect badge(rect().right() - width, 0, width, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE5, 0x39, 0x35));
    painter.drawRoundedRect(badge, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------------------------------------

SaveRecordButton::SaveRecordButton(std::shared_ptr<meta::RecordController> controller, SaveAction save,
                                   bool completionForm, bool enabled, QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_save(std::move(save)),
      m_completionForm(completionForm), m_enabled(enabled)
{
    setObjectName(QStringLiteral("SaveRecordButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must exist before the first update() below, which sets its count and raises it after
    // building the control.
    m_overlay = new IconOverlay(this);
    QPointer<SaveRecordButton> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->update();
    });
    // These two modes change the rules without any change of the record, so the controller's
    // subscription would not report them.
    connect(&widgets::workstationMode(), &widgets::ObservableFlag::changed, this, &SaveRecordButton::update);
    connect(&widgets::newBrandThemeActive(), &widgets::ObservableFlag::changed, this, &SaveRecordButton::update);
    update();
}

// The shared pointer keeps the controller alive up to here, so the subscription can still be taken
// back.
SaveRecordButton::~SaveRecordButton() { m_controller->unsubscribe(m_subscription); }

void SaveRecordButton::setDialogStyle(bool dialogStyle)
{
    if (m_dialogStyle == dialogStyle)
        return;
    m_dialogStyle = dialogStyle;
    // The dialog style is not part of the remembered look, so the look is forgotten to force a
    // rebuild in update().
    m_builtFor.reset();
    update();
}

void SaveRecordButton::setSaveEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    update();
}

QColor SaveRecordButton::colour() const
{
    // Reads m_rules, so it is right only after update() has refreshed them.
    return m_rules.colour() == SaveControlRules::Colour::White ? QColor(Qt::white) : QColor(Qt::black);
}

void SaveRecordButton::rebuild()
{
    // Deleting the outer control takes the tick or text button inside it along; the pointers to
    // them are cleared for the branch that does not set them again.
    delete m_control;
    m_tickButton = nullptr;
    m_tick = nullptr;
    m_textButton = nullptr;
    const bool pressable = m_enabled && !m_rules.op;
    QPointer<SaveRecordButton> self(this);
    const auto pressed = [self] {
        if (self)
            self->press();
    };
    if (m_rules.newBrandTheme) {
        auto *box = new QWidget(this);
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(5, 0, 5, 0);
        // When the rules want no text button the box stays empty, and m_textButton stays null.
        if (m_rules.showsTextButton()) {
            // Without a callback a text button is drawn disabled.
            widgets::Callback callback = pressable ? widgets::Callback(pressed) : widgets::Callback();
            QAbstractButton *button = nullptr;
            if (m_dialogStyle) {
                auto *text = widgets::NewBuildButton(QStringLiteral("Save"), callback, widgets::ButtonType::primary, box);
                if (pressable)
                    text->setLabelColor(m_completionForm ? QColor(Qt::white) : colour());
                button = text;
            } else {
                auto *text = new widgets::BuildButton(QStringLiteral("Save"), callback, QString(), box);
                QPalette palette = text->palette();
                palette.setColor(QPalette::ButtonText, pressable ? colour() : QColor(Qt::gray));
                text->setPalette(palette);
                button = text;
            }
            button->setObjectName(QStringLiteral("SaveTextButton"));
            row->addWidget(button);
            m_textButton = button;
        }
        m_control = box;
    } else {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("SaveTickButton"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(4, 4, 4, 4);
        m_tick = new widgets::MiravoltTick(tickStatus(m_rules.status()), colour(), int(headlineSmall), button);
        // Lets a click on the tick through to the tool button around it, which is the one
        // connected to press().
        m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(m_tick);
        connect(button, &QToolButton::clicked, this, pressed);
        m_tickButton = button;
        m_control = button;
    }
    layout()->addWidget(m_control);
    // The new control was added on top of the badge, so the badge is raised over it.
    m_overlay->raise();
}

void SaveRecordButton::update()
{
    m_rules = saveControlRulesOf(*m_controller, m_completionForm, workstation());
    const bool pressable = m_enabled && !m_rules.op;
    // Pressability counts only under the new brand, where the callback is fixed when the button is
    // built. When an operation starts there, the last value goes from true to false and the button
    // is rebuilt; in the classic look it stays false and the tick is changed in place.
    const std::tuple<bool, bool, bool> look{m_rules.newBrandTheme, m_rules.colour() == SaveControlRules::Colour::White,
                                            m_rules.newBrandTheme && pressable};
    if (m_builtFor != look) {
        m_builtFor = look;
        rebuild();
    }
    if (m_tick) {
        m_tick->setStatus(tickStatus(m_rules.status()));
        // The result is cut to whole pixels: a factor of 1.5 would give a tick of 36 and a button
        // of at least 52 by 44.
        const int size = int(headlineSmall * m_rules.sizeFactor());
        m_tick->setFixedSize(size, size);
        m_tickButton->setEnabled(pressable);
        m_tickButton->setMinimumSize(size + 16, size + 8);
        m_tickButton->setToolTip(m_rules.op ? QString::fromStdString(m_rules.op->name) : QStringLiteral("Save Changes"));
    }
    setToolTip(m_rules.op ? QString::fromStdString(m_rules.op->name) : QStringLiteral("Save Changes"));
    setEnabled(pressable);
    m_overlay->setCount(m_rules.nChanges);
    // Qualified because this class's update() hides the one of QWidget; the plain name would call
    // itself without end.
    QWidget::update();
}

void SaveRecordButton::press()
{
    // Tested here as well, since press() is public and can be called without a click on an enabled
    // button.
    if (m_rules.op || !m_enabled)
        return;
    // The edited input ends its edit first (a currency text is formatted when it loses focus).
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    if (m_save)
        m_save(m_controller);
    // The save action returns nothing, so the close follows its call without waiting for an
    // outcome.
    if (m_completionForm)
        widgets::handleCloseNavigation(this);
}

// ---------------------------------------------------------------------------------------------

OpenDrawerButton::OpenDrawerButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OpenDrawerButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<OpenDrawerButton> self(this);
    auto *button = new widgets::TertiaryCommonButton(
        {.toolTip = QStringLiteral("Tasks"),
         .icon = widgets::materialIcon(QStringLiteral("checklist")),
         .iconColor = workstation() ? QColor(Qt::black) : QColor(Qt::white)},
        [self] {
            // The callback holds a guarded pointer, so a call after the widget is gone does
            // nothing.
            if (self)
                openEndDrawer(self);
        },
        this);
    button->setObjectName(QStringLiteral("TasksButton"));
    layout->addWidget(button);
}

// ---------------------------------------------------------------------------------------------

SaveOrOpenDrawerButton::SaveOrOpenDrawerButton(std::shared_ptr<meta::RecordController> controller, Options options,
                                               QWidget *parent)
    : QWidget(parent), m_controller(std::move(controller)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("SaveOrOpenDrawerButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QPointer<SaveOrOpenDrawerButton> self(this);
    m_subscription = m_controller->subscribe([self] {
        if (self)
            self->update();
    });
    update();
}

SaveOrOpenDrawerButton::~SaveOrOpenDrawerButton() { m_controller->unsubscribe(m_subscription); }

void SaveOrOpenDrawerButton::showEvent(QShowEvent *event)
{
    // The end drawer is the page's, known once the control sits in it.
    update();
    QWidget::showEvent(event);
}

void SaveOrOpenDrawerButton::update()
{
    SaveControlRules rules = saveControlRulesOf(*m_controller, m_options.completionForm, workstation());
    // These rules depend on the options and on where the widget sits, which saveControlRulesOf()
    // does not know.
    rules.changesAreRequiredToSubmit = m_options.changesAreRequiredToSubmit;
    rules.inDialog = m_options.inDialog;
    rules.hasSaveAction = bool(m_options.save);
    rules.hasEndDrawer = hasEndDrawer(this);
    m_choice = rules.choice();
    const bool enabled = rules.enabled();
    // Done before the early return below, so a change of enablement alone reaches the existing
    // button without replacing it.
    if (m_saveButton)
        m_saveButton->setSaveEnabled(enabled);
    if (m_builtFor && m_builtFor->first == m_choice)
        return;
    m_builtFor = std::make_pair(m_choice, enabled);
    // Both are guarded pointers and become null on deletion, so a button the new choice does not
    // want reads as null from its accessor.
    delete m_saveButton;
    delete m_tasksButton;
    // SaveControlAndTasks sets both flags, TasksOnly just the second, and Nothing leaves the row
    // empty.
    const bool save = m_choice == SaveControlRules::Choice::SaveControl ||
                      m_choice == SaveControlRules::Choice::SaveControlAndTasks;
    const bool tasks = m_choice == SaveControlRules::Choice::SaveControlAndTasks ||
                       m_choice == SaveControlRules::Choice::TasksOnly;
    if (save) {
        m_saveButton = new SaveRecordButton(m_controller, m_options.save, m_options.completionForm, enabled, this);
        // The constructor has already built the plain style; for a dialog this call rebuilds it at
        // once.
        m_saveButton->setDialogStyle(m_options.inDialog);
        layout()->addWidget(m_saveButton);
    }
    if (tasks) {
        m_tasksButton = new OpenDrawerButton(this);
        layout()->addWidget(m_tasksButton);
    }
}

} // namespace form

#include "moc_save_record_button.cpp"
