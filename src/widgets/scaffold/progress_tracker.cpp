/*
 * Switches one area between the built content and a status strip, following the model. The
 * constructor and each model notification call rebuild(), which asks progressStripLook() what to
 * show. The content is built the first time it is needed and afterwards only hidden or shown, so
 * it keeps its state, while the strip is deleted whenever the content returns.
 */
#include "widgets/scaffold/progress_tracker.h"

#include "widgets/display/display_panels.h"
#include "widgets/display/listener_widgets.h"
#include "widgets/scaffold/progress_tracker_rules.h"
#include "widgets/scaffold/response_time_indicator_hook.h"
#include "widgets/theme/miravolt_theme.h"

#include "meta/runtime/progress_tracker_model.h"

#include <QVBoxLayout>

#include <chrono>

namespace widgets {

namespace {

// An invalid surface colour counts as light; otherwise a lightness below 0.5 is dark.
bool darkTheme(const QWidget *widget)
{
    const QColor surface = MiravoltTheme::of(widget).theme().colorScheme.surface;
    return surface.isValid() && surface.lightnessF() < 0.5;
}

} // namespace

ProgressTracker::ProgressTracker(meta::ProgressTrackerModel *model, std::function<QWidget *(QWidget *parent)> builder,
                                 ProgressTrackerOptions options, QWidget *parent)
    : QWidget(parent), m_model(model), m_builder(std::move(builder)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("ProgressTracker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_model)
        m_listener = m_model->addListener([this] { rebuild(); });
    rebuild();
}

ProgressTracker::~ProgressTracker()
{
    // The listener captures this, so it must not outlive the widget. The QPointer turns null if
    // the model was destroyed first, and a disposed model is left alone.
    if (m_model && !m_model->disposed())
        m_model->removeListener(m_listener);
}

void ProgressTracker::rebuild()
{
    const ProgressStripLook look =
        m_model ? progressStripLook(*m_model, darkTheme(this), m_options.statusText) : ProgressStripLook{};
    if (!look.showStrip) {
        // The pointers and the key are cleared together, so the next strip starts afresh and fades
        // in again.
        if (m_fade) {
            delete m_fade;
            m_fade = nullptr;
            m_holder = nullptr;
            m_message = nullptr;
            m_shownKey.clear();
        }
        // If the strip shows first, the builder does not run until the content is first wanted.
        if (!m_content) {
            m_content = m_builder ? m_builder(this) : new QWidget(this);
            layout()->addWidget(m_content);
        }
        m_content->show();
        return;
    }
    if (m_content)
        m_content->hide();
    if (!m_fade) {
        // The strip fades in once, however often its text changes while it shows.
        m_holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(m_holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_fade = new FadeInAnimation(m_holder, std::chrono::milliseconds(kProgressStripDelayMs),
                                     std::chrono::milliseconds(kProgressStripFadeMs), this);
        m_fade->setObjectName(QStringLiteral("ProgressTrackerStrip"));
        layout()->addWidget(m_fade);
    }
    // Sums up the message, for example "Saving|#ffff0000|a" for red text with owner actions.
    const QString key = look.text + QLatin1Char('|') + look.textColor.name(QColor::HexArgb) + QLatin1Char('|') +
                        (look.offersOwnerActions ? QStringLiteral("a") : QString());
    // With an unchanged key the message widget stays, so repeated notifications do not replace it
    // under the user's pointer.
    if (key == m_shownKey && m_message)
        return;
    m_shownKey = key;
    // Only the message is replaced; the holder and its fade go on undisturbed.
    delete m_message;
    StatusMessageOptions options;
    options.color = look.textColor;
    options.backgroundColor = look.backgroundColor;
    if (look.leadingIndicator)
        options.leadingIcon = makeResponseTimeIndicator(nullptr);
    if (look.offersOwnerActions) {
        options.subtitle = m_options.subtitle;
        options.onTap = m_options.onTap;
    }
    m_message = widgets::statusMessage(look.text, std::move(options), m_holder);
    m_holder->layout()->addWidget(m_message);
}

} // namespace widgets

#include "moc_progress_tracker.cpp"
