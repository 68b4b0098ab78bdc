/*
 * Draws a switch and lays out settings rows that hold either that switch or a number stepper. The
 * setting stays the source of truth: refresh() copies its state into the control, and user input
 * goes out through storeSetting(). The base class builds the texts and the hover background; each
 * subclass adds its control at the right and fills it at the end of its own constructor. Both
 * controls guard against their own updates, the switch by blocking signals and the stepper by not
 * being replaced while it is typed in.
 */
#include "admin/setting_tiles.h"

#include "admin/setting_tile_look.h"
#include "admin/settings_rules.h"

#include "form/number_input_field.h"
#include "meta/runtime/async.h"
#include "widgets/theme/miravolt_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace admin {

namespace {

constexpr int switchWidth = 40;
constexpr int switchHeight = 24;
constexpr double smallSwitchScale = 0.7;
constexpr int numberBoxWidth = 100;

} // namespace

SettingSwitch::SettingSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("settingSwitch"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SettingSwitch::setScale(double scale)
{
    m_scale = scale;
    // The size is fixed, so a new sizeHint() alone would not resize the widget.
    setFixedSize(sizeHint());
    update();
}

// At scale 1 this is 40 by 24. At 0.7 it is 28 by 17, as 16.8 is rounded.
QSize SettingSwitch::sizeHint() const
{
    return { int(std::lround(switchWidth * m_scale)), int(std::lround(switchHeight * m_scale)) };
}

void SettingSwitch::paintEvent(QPaintEvent *)
{
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the smoothed edge. At 40 by 24 the track is 38 by 22
    // with radius 11, and the knob is 18 wide, starting at x = 3 when off and x = 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = isChecked() ? theme.theme().colorScheme.primary : theme.disabledColor();
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// The setting must not be null, as its key and title are read at once.
SettingTileBase::SettingTileBase(meta::ISettingPtr setting, QWidget *parent)
    : QWidget(parent)
    , m_setting(std::move(setting))
    , m_look(new SettingTileLook(this))
{
    // With this attribute Qt repaints the row when the pointer enters or leaves, which
    // paintEvent() needs to show and remove the hover colour.
    setAttribute(Qt::WA_Hover);
    setProperty("settingKey", QString::fromStdString(m_setting->key()));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(QString::fromStdString(m_setting->title()), this);
    m_title->setObjectName(QStringLiteral("settingTitle"));
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    if (const auto &description = m_setting->description(); description && !description->empty()) {
        m_description = new QLabel(QString::fromStdString(*description), this);
        m_description->setObjectName(QStringLiteral("settingDescription"));
        m_description->setWordWrap(true);
        QPalette palette = m_description->palette();
        palette.setColor(QPalette::WindowText, widgets::MiravoltTheme::of(parent).blurredTextColor());
        m_description->setPalette(palette);
        texts->addWidget(m_description);
    }
    // The stretch gives the spare width to the texts and pushes the control to the right edge.
    m_row->addLayout(texts, 1);
}

// The title, the description and the settingKey property keep the values read in the constructor;
// only the control follows the new setting.
void SettingTileBase::setSetting(meta::ISettingPtr setting)
{
    m_setting = std::move(setting);
    refresh();
}

bool SettingTileBase::material2() const
{
    return m_look->material2();
}

void SettingTileBase::paintEvent(QPaintEvent *)
{
    if (!underMouse())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), widgets::MiravoltTheme::of(this).hoveredItemColor());
}

BooleanSettingTile::BooleanSettingTile(meta::ISettingPtr setting, QWidget *parent)
    : SettingTileBase(std::move(setting), parent)
    , m_switch(new SettingSwitch(this))
{
    setObjectName(QStringLiteral("BooleanSettingTile"));
    rowLayout()->addWidget(m_switch, 0, Qt::AlignVCenter);
    // The explicit this-> is needed because the constructor's parameter hides the setting() method
    // and has already been moved from.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { storeSetting(*this->setting(), on); });
    connect(m_look, &SettingTileLook::changed, this, [this] {
        ++m_lookRebuilds;
        refresh();
    });
    refresh();
}

void BooleanSettingTile::refresh()
{
    // setChecked() would emit toggled and store the value that was just read from the setting.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(switchValue(*setting()));
    m_switch->setEnabled(setting()->enabled());
    m_switch->setScale(material2() ? 1.0 : smallSwitchScale);
    // The hand is shown only where a click on the row itself has an effect.
    setCursor(!material2() && setting()->enabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void BooleanSettingTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Without the material 2 look the whole row is the switch's target.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || material2())
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // No value means that the tap changes nothing. The switch is not touched here and follows at
    // the next refresh().
    if (const std::optional<bool> value = rowTapValue(*setting()))
        storeSetting(*setting(), *value);
}

NumericSettingTile::NumericSettingTile(meta::ISettingPtr setting, double min, double max, QWidget *parent)
    : SettingTileBase(std::move(setting), parent)
    , m_min(min)
    , m_max(max)
    , m_box(new QWidget(this))
{
    setObjectName(QStringLiteral("NumericSettingTile"));
    m_box->setObjectName(QStringLiteral("numberInputBox"));
    // This box stays in the row for good while rebuildInput() replaces the input inside it, so the
    // row's own layout does not change.
    m_box->setFixedWidth(numberBoxWidth);
    auto *boxLayout = new QHBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout()->addWidget(m_box, 0, Qt::AlignVCenter);
    rebuildInput();
}

void NumericSettingTile::store(double value)
{
    storeSetting(*setting(), value);
}

void NumericSettingTile::rebuildInput()
{
    const double current = currentFontSize(*setting());
    const bool readOnly = !setting()->enabled();
    // A size of 14.6 is kept as 14 and passed on as position 13, which the stepper shows as 14.
    // Together with the read-only flag it lets refresh() tell whether the input is out of date.
    m_shown = int(std::trunc(current));
    m_shownReadOnly = readOnly;
    // Deleted at once, so the old input has left the layout before the new one is added.
    if (m_input)
        delete m_input.data();
    // Each step reads the value afresh: the row may be several edits ahead of its input.
    form::NumberInputModel::Callbacks callbacks {
        .onIncrement = [this] { store(nextFontSize(currentFontSize(*setting()), FontSizeStep::Up, 0, m_min, m_max)); },
        .onDecrement =
            [this](bool emptied) {
                store(nextFontSize(currentFontSize(*setting()), emptied ? FontSizeStep::Emptied : FontSizeStep::Down, 0,
                    m_min, m_max));
            },
        .onChanged =
            [this](int typed) {
                store(nextFontSize(currentFontSize(*setting()), FontSizeStep::Typed, typed, m_min, m_max));
            },
    };
    // The stepper shows its position plus one.
    m_input = new form::NumberInputField(std::move(callbacks), m_shown - 1, readOnly, m_box);
    m_box->layout()->addWidget(m_input);
    // The focus may sit in a widget inside the input, so each child is watched. This is repeated
    // for every new input, since its children are new too.
    for (QWidget *child : m_input->findChildren<QWidget *>())
        child->installEventFilter(this);
}

void NumericSettingTile::refresh()
{
    // Only whole numbers are compared: a change from 14.2 to 14.6 looks the same and does not
    // rebuild the input.
    const int current = int(std::trunc(currentFontSize(*setting())));
    if (current == m_shown && m_shownReadOnly == !setting()->enabled())
        return;
    // A number being typed stays as typed until the box loses the focus.
    if (m_input && m_input->isAncestorOf(QApplication::focusWidget()))
        return;
    rebuildInput();
}

bool NumericSettingTile::eventFilter(QObject *watched, QEvent *event)
{
    // refresh() can delete the very widget whose event is being handled, so it is postponed. It
    // also catches up on changes skipped while the box had the focus.
    if (event->type() == QEvent::FocusOut)
        meta::afterFrame(this, [this] { refresh(); });
    return SettingTileBase::eventFilter(watched, event);
}

} // namespace admin

#include "moc_setting_tiles.cpp"
