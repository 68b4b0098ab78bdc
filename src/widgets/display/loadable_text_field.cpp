/*
 * Turns a state into a row made of an optional indicator, the text, an optional refresh button and
 * an optional weight. The constructor derives the view flags from the state once and builds just
 * the child widgets those flags ask for, so a new state needs a new widget. Presses reach the
 * field through a gesture object: a tap presents the error if the flags allow it, and a long press
 * runs the same callback as the refresh button.
 */
#include "widgets/display/loadable_text_field.h"

#include "widgets/buttons/icon_button.h"
#include "widgets/display/press_gesture.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/widget_hooks.h"

#include <QHBoxLayout>
#include <QLabel>

namespace widgets {

namespace {

// Black at 45 % opacity: the grey of light brightness (the application's only one).
QColor grey()
{
    return QColor(0, 0, 0, 115);
}

void colour(QLabel *label, const QColor &c)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

} // namespace

// Loading wins over not found: with both set, the indicator is Progress even if a tooltip is
// given. Not found without a tooltip shows no icon, but its text is still grey.
LoadableTextFieldView LoadableTextFieldView::of(const LoadableTextFieldState &s)
{
    LoadableTextFieldView v;
    if (s.loading)
        v.indicator = Indicator::Progress;
    else if (s.notFound && s.notFoundTooltip)
        v.indicator = Indicator::NotFound;
    v.greyText = s.unset || s.loading || s.notFound;
    // An old error does not bring up the button during a reload; a long press ignores this flag
    // and still runs the callback.
    v.showRefresh = s.error && !s.loading;
    v.showWeight = s.weightValueText && !s.weightValueText->isEmpty();
    v.tapPresentsError = s.notFound && s.error;
    return v;
}

// The view is computed from m_state, not from the moved-from parameter, so m_state must stay
// declared before m_view.
LoadableTextField::LoadableTextField(LoadableTextFieldState state, std::function<void()> onRefresh,
                                     bool insideCriterion, QWidget *parent)
    : QWidget(parent), m_state(std::move(state)), m_view(LoadableTextFieldView::of(m_state)),
      m_onRefresh(std::move(onRefresh))
{
    setObjectName(QStringLiteral("loadableTextField"));
    auto *row = new QHBoxLayout(this);
    const int vertical = insideCriterion ? 0 : 8;
    row->setContentsMargins(0, vertical, 0, vertical);
    row->setSpacing(0);

    switch (m_view.indicator) {
    case LoadableTextFieldView::Indicator::Progress:
        m_indicator = new ProgressCircle(10, 2, grey(), this);
        break;
    case LoadableTextFieldView::Indicator::NotFound:
        m_indicator = new GlyphIcon(materialIcon("do_not_disturb_on"), 14, grey(), this);
        // The tooltip is set here, since of() picks NotFound for no other state.
        m_indicator->setToolTip(*m_state.notFoundTooltip);
        break;
    case LoadableTextFieldView::Indicator::None:
        break;
    }
    if (m_indicator) {
        row->addSpacing(5);
        row->addWidget(m_indicator);
    }

    row->addSpacing(3);
    m_text = new QLabel(m_state.text, this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    colour(m_text, m_view.greyText ? grey() : MiravoltTheme::of(parent).focusedTextColor());
    // The label takes the row's width: placed with an alignment, a wrapping label keeps the
    // narrow width of its size hint and wraps a short name onto a second, clipped line.
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch of 1 gives the text the spare width, which pushes the button and the weight
    // towards the right edge.
    row->addWidget(m_text, 1);
    if (m_view.showRefresh) {
        auto *refresh = new IconButton(materialIcon("refresh"), grey(), QString(), [this] {
            if (m_onRefresh)
                m_onRefresh();
        }, 18, this);
        refresh->setObjectName(QStringLiteral("refresh"));
        refresh->setPadding(2);
        m_refresh = refresh;
        row->addWidget(m_refresh);
    }
    if (m_view.showWeight) {
        auto *weight = new QLabel(*m_state.weightValueText, this);
        weight->setObjectName(QStringLiteral("weightValue"));
        colour(weight, grey());
        row->addWidget(weight, 0, Qt::AlignRight | Qt::AlignVCenter);
        row->addSpacing(14);
    }

    auto *gesture = new PressGesture(this);
    connect(gesture, &PressGesture::tapped, this, &LoadableTextField::tap);
    connect(gesture, &PressGesture::longPressed, this, &LoadableTextField::longPress);
}

void LoadableTextField::tap()
{
    if (m_view.tapPresentsError)
        presentError(this, m_state.error);
}

void LoadableTextField::longPress()
{
    if (m_onRefresh)
        m_onRefresh();
}

} // namespace widgets

#include "moc_loadable_text_field.cpp"
