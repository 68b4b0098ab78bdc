/*
 * Shows a calculator as a dialog: a view with two text lines and a grid of keys, above a bar with
 * Cancel and Ok. A key press goes to the engine, which reports its value through a callback and
 * signals that something changed. The dialog stores the value and, after the frame, has the view
 * read both texts again and makes a new button bar, so that Ok follows whether there is a value.
 */
#include "actions/calculator_dialog.h"

#include "actions/calculator_engine.h"
#include "meta/runtime/async.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/theme/theme_roles.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace actions {

namespace {

using Key = CalculatorEngine::Key;

// The keys by row: the clear, delete, percent and divide keys above the digits, the
// operators down the right, sign, zero, point and equals at the foot.
const std::vector<std::vector<Key>> &keyRows()
{
    // Built once, on first use. A key's place in the lists is its place in the grid, so equals, in
    // the last row and column, ends up at the bottom right.
    static const std::vector<std::vector<Key>> rows{
        {Key::clear, Key::del, Key::percent, Key::divide},
        {Key::digit7, Key::digit8, Key::digit9, Key::multiply},
        {Key::digit4, Key::digit5, Key::digit6, Key::subtract},
        {Key::digit1, Key::digit2, Key::digit3, Key::add},
        {Key::sign, Key::digit0, Key::point, Key::equals},
    };
    return rows;
}

} // namespace

// The view uses the engine without owning it, so the engine must outlive it.
CalculatorView::CalculatorView(CalculatorEngine *engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("calculatorView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    m_expression = new QLabel(this);
    m_expression->setObjectName(QStringLiteral("calculatorExpression"));
    m_expression->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("calculatorDisplay"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = m_display->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    m_display->setFont(big);
    // A QLabel has no click signal, so taps on the display are caught in eventFilter().
    m_display->installEventFilter(this);
    column->addWidget(m_expression);
    column->addWidget(m_display);
    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    int r = 0;
    for (const auto &row : keyRows()) {
        int c = 0;
        for (const Key key : row) {
            auto *button = new QPushButton(CalculatorEngine::label(key), this);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // Clicking a key leaves the keyboard focus where it is.
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this, [this, key] { m_engine->press(key); });
            grid->addWidget(button, r, c++);
            m_keys[int(key)] = button;
        }
        ++r;
    }
    column->addLayout(grid, 1);
    refresh();
}

// Takes the enum value as an int and gives null for a number no button was made for.
QAbstractButton *CalculatorView::key(int key) const
{
    const auto found = m_keys.find(key);
    return found == m_keys.end() ? nullptr : found->second;
}

// The view does not listen to the engine itself; after a change its owner has to call this.
void CalculatorView::refresh()
{
    m_display->setText(m_engine->display());
    m_expression->setText(m_engine->expression());
}

// The release is reported to the engine and still passed on, so the label handles it as usual.
bool CalculatorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_display && event->type() == QEvent::MouseButtonRelease)
        m_engine->tapDisplay();
    return QWidget::eventFilter(watched, event);
}

CalculatorDialog::CalculatorDialog(std::function<void(double)> onValue, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_engine(new CalculatorEngine(this)), m_onValue(std::move(onValue)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("calculatorDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    setFixedWidth(contentWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setMinimumHeight(calculatorHeight);
    outer->addWidget(scroll, 1);
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new CalculatorView(m_engine, column);
    m_view->setFixedSize(contentWidth, calculatorHeight);
    layout->addWidget(m_view);
    scroll->setWidget(column);
    // Must come before the bar is added and before the height is set, as both use m_bar. There is
    // no value yet, so Ok starts disabled.
    buildButtons();
    outer->addWidget(m_bar);
    // A tap on the display does nothing.
    m_engine->onDisplayTapped = [] {};
    m_engine->onValueChanged = [this](std::optional<double> value) { m_lastValue = value; };
    // The rebuild waits until after the frame, and visibility is checked only then, so a dialog
    // closed in between is left alone.
    connect(m_engine, &CalculatorEngine::changed, this, [this] {
        meta::afterFrame(this, [this] {
            if (isVisible())
                rebuild();
        });
    });
    setFixedHeight(calculatorHeight + m_bar->sizeHint().height());
}

void CalculatorDialog::buildButtons()
{
    widgets::Callback ok;
    // Without a value the callback stays empty, and bool(ok) below then disables the button.
    if (m_lastValue)
        ok = [this] {
            // Closing may delete this dialog, so the value and the callback are copied to locals
            // first. After m_onClose() no member may be touched. The receiver gets the value once
            // the dialog has been closed.
            const double value = *m_lastValue;
            const auto onValue = m_onValue;
            if (m_onClose)
                m_onClose();
            if (onValue)
                onValue(value);
        };
    auto *bar = widgets::BuildButtonsBar({{QStringLiteral("Cancel"), widgets::ButtonType::secondary,
                                           [this] {
                                               if (m_onClose)
                                                   m_onClose();
                                           }},
                                          {QStringLiteral("Ok"), widgets::ButtonType::primary, ok, bool(ok)}},
                                         this);
    // On the first call there is no bar to replace and the constructor adds the new one. Later the
    // new bar takes the old one's place in the layout, and the old one lives on until the event
    // loop deletes it.
    if (m_bar) {
        layout()->replaceWidget(m_bar, bar);
        m_bar->deleteLater();
    }
    m_bar = bar;
}

void CalculatorDialog::rebuild()
{
    ++m_rebuilds;
    m_view->refresh();
    buildButtons();
}

} // namespace actions

#include "moc_calculator_dialog.cpp"
