/*
 * Builds a page that either loads one sign-on request in a web view or shows a line of text when
 * no such request can be made. The constructor makes that choice once, from helpDeskPlan, and
 * nothing revisits it later. The web view's load signals go to TeamSupportState, whose changed
 * signal runs rebuild, and rebuild shows or hides the spinner.
 */
#include "admin/team_support_page.h"

#include "admin/team_support_rules.h"

#include "api/session/deployment_configuration.h"
#include "api/signin/session_store.h"
#include "shell/views/embedded_web_view.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/display/display_panels.h"
#include "widgets/display/progress_circle.h"
#include "widgets/theme/miravolt_theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace admin {

namespace {

// Without a services session there is no token, and helpDeskPlan then answers NotSignedIn if the
// address itself is fit.
std::optional<QString> servicesAccessToken()
{
    const auto &services = api::sessionStore().model().servicesSession();
    return services ? services->accessToken() : std::nullopt;
}

} // namespace

TeamSupportPage::TeamSupportPage(QWidget *parent) : QWidget(parent), m_state(new TeamSupportState(this))
{
    setObjectName(QStringLiteral("TeamSupportPage"));
    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(this);

    auto *title = new QLabel(QStringLiteral("Support"));
    title->setObjectName(QStringLiteral("appBarTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                             .arg(theme.newAppbarTextColor().name(QColor::HexArgb)));

    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);

    // The request is made from the session current now; the web view lives as long as the page.
    const HelpDeskPlan plan = helpDeskPlan(api::DeploymentConfiguration::current().helpDeskAddress(), servicesAccessToken());
    if (plan.request) {
        m_view = shell::EmbeddedWebView::create(body);
        grid->addWidget(m_view->widget(), 0, 0);
        connect(m_view.get(), &shell::EmbeddedWebView::loadStarted, m_state, &TeamSupportState::loadStarted);
        connect(m_view.get(), &shell::EmbeddedWebView::loadProgress, m_state, &TeamSupportState::loadProgress);
        connect(m_view.get(), &shell::EmbeddedWebView::loadFinished, m_state, &TeamSupportState::loadFinished);
    } else {
        m_unavailable = new QLabel(helpDeskUnavailableText(plan.unavailable), body);
        m_unavailable->setObjectName(QStringLiteral("teamSupportUnavailable"));
        m_unavailable->setTextFormat(Qt::PlainText);
        m_unavailable->setWordWrap(true);
        m_unavailable->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_unavailable, 0, 0);
        // changed is not connected yet, so this just clears the flag; the rebuild at the end of
        // the constructor hides the spinner.
        m_state->stopLoading();
    }
    m_spinner = new widgets::ProgressCircle(36, 3.5, theme.miravoltBlueColor(), body);
    m_spinner->setObjectName(QStringLiteral("teamSupportSpinner"));
    // The spinner shares cell 0, 0 with the web view or the text and so lies over it; the
    // alignment keeps it from being stretched across the cell.
    grid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);

    auto *scaffold = new widgets::ViewScaffold(
        {.title = title, .appBarColor = theme.newAppbarBackgroundColor(), .body = body});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new widgets::ApplyConditionalPadding(scaffold));

    connect(m_state, &TeamSupportState::changed, this, &TeamSupportPage::rebuild);
    // The page follows the session (the web view keeps the request it was built with).
    api::sessionStoreToken.listen(this, [this] { rebuild(); });
    // The load begins after the connections above, so a signal sent during this call is not lost.
    if (plan.request)
        m_view->load(plan.request->url, plan.request->headers);
    // The loading flag starts as true, and a loadStarted that finds it true emits nothing, so the
    // spinner's first state depends on this call.
    rebuild();
}

// Defined here because unique_ptr needs the complete EmbeddedWebView to delete it, and the header
// merely declares that class.
TeamSupportPage::~TeamSupportPage() = default;

QString TeamSupportPage::unavailableText() const
{
    return m_unavailable ? m_unavailable->text() : QString();
}

void TeamSupportPage::rebuild()
{
    m_spinner->setVisible(m_state->loading());
    if (m_spinner->isVisible())
        m_spinner->raise();
}

} // namespace admin

#include "moc_team_support_page.cpp"
