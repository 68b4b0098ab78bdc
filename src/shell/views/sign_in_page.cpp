/*
 * Builds the sign-in screens and moves between them. SignInPage owns the model and shows one child
 * page at a time: the choice of method, the Microsoft page or the e-mail page. The children report
 * back through callbacks that end in setMethod, which replaces the page. The e-mail page builds
 * its form only once the session store is restored, sends the credentials through the model and
 * dispatches a successful result to api::signIn, while a failure ends in a dialog. The model's
 * changed signal keeps the endpoint selector, the developer actions and the back button up to
 * date.
 */
#include "shell/views/sign_in_page.h"

#include "api/session/deployment_configuration.h"
#include "api/signin/session_actions.h"
#include "api/signin/session_store.h"
#include "meta/results/err.h"
#include "meta/results/failure_queries.h"
#include "meta/runtime/build_information.h"
#include "meta/settings/unknown_error_notification.h"
#include "platform/url_launcher.h"
#include "shell/start_up.h"
#include "shell/views/common_dialog.h"
#include "shell/views/miravolt_app.h"
#include "shell/views/shell_hooks.h"
#include "shell/views/shell_views.h"
#include "shell/views/sign_in_with_microsoft_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace shell {

namespace {

constexpr int columnWidth = 450;

// The page's centred column, at most 450 pixels wide, under the version label.
QWidget *versionedColumn(QWidget *page, QVBoxLayout *&column)
{
    // Body has no parent yet; the overlay made below adopts it. The caller gets the column through
    // the reference parameter to fill it, and the overlay as the result, so that it can float
    // widgets over the column.
    auto *body = new QWidget();
    auto *outer = new QHBoxLayout(body);
    auto *inner = new QWidget(body);
    inner->setObjectName(QStringLiteral("signInColumn"));
    inner->setMaximumWidth(columnWidth);
    column = new QVBoxLayout(inner);
    column->setSpacing(16);
    outer->addStretch();
    // Only the column has a stretch factor, so it takes the width first. Once it reaches its
    // maximum of 450 pixels, the stretches on both sides share the rest and keep it centred.
    outer->addWidget(inner, 1);
    outer->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *overlay = new WithVersionLabelOverlay(body, page);
    layout->addWidget(overlay);
    return overlay;
}

// The caption is a QLabel inside the button and not the button's own text, which allows word wrap
// and a leading widget beside it. The leading widget may be null; otherwise the button takes
// ownership of it.
QPushButton *outlinedButton(const QString &label, QWidget *leading, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(label);
    button->setMinimumHeight(48);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #9E9E9E; border-radius: 4px; background: white; }"
                                         "QPushButton:hover { background: #F2F2F2; }"));
    auto *row = new QHBoxLayout(button);
    row->addStretch();
    if (leading) {
        leading->setParent(button);
        // Without this, the picture and the caption would take the clicks meant for the button.
        leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(leading);
    }
    auto *text = new QLabel(label, button);
    text->setWordWrap(true);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    row->addStretch();
    // The button has no text of its own, so assistive tools need the name set here.
    button->setAccessibleName(label);
    return button;
}

// A text that acts as a link.
class LinkLabel final : public QLabel {
public:
    LinkLabel(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QLabel(text, parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release and only inside the label, so a press can be called off by dragging away
    // before letting go.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Gives an empty string when there is no services session or the session has no profile.
QString profileUsername(const api::SessionModel &model)
{
    if (const auto &services = model.servicesSession()) {
        if (const auto &profile = services->profile())
            return QString::fromStdString(profile->username);
    }
    return {};
}

} // namespace

MiravoltBanner::MiravoltBanner(ServicesSignInModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("logo"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString asset = isNewBrandTheme() ? QStringLiteral("images/miravolt_logo_new_blue.svg")
                                            : QStringLiteral("images/miravolt-logo.svg");
    auto *logo = makeLogo(asset, 72, this);
    // Presses on the picture have to reach the banner, which counts them.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    setCursor(Qt::PointingHandCursor);
}

void MiravoltBanner::tap()
{
    // Two presses only raise the count; the one that finds it at 2 toggles developer mode and
    // starts again from 0, so each toggle takes three presses. No time limit applies between them.
    if (m_tapCount == 2) {
        m_tapCount = 0;
        m_model.toggleDevMode();
    } else {
        ++m_tapCount;
    }
}

void MiravoltBanner::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    tap();
}

SelectMiravoltServicesEndpoint::SelectMiravoltServicesEndpoint(ServicesSignInModel &model, QWidget *parent)
    : QComboBox(parent), m_model(model)
{
    setObjectName(QStringLiteral("servicesEndpoint"));
    setPlaceholderText(QStringLiteral("Select Miravolt Services instance"));
    setToolTip(QStringLiteral("Select Miravolt Services instance"));
    for (const auto &entry : api::MiravoltServicesEndpointConfiguration::alternatives())
        addItem(entry.name());
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // refresh() can set the index without switching the model's address again.
    connect(this, &QComboBox::activated, this,
            [this](int index) { m_model.switchServicesAddressByName(itemText(index)); });
    connect(&m_model, &ServicesSignInModel::changed, this, [this] { refresh(); });
    refresh();
}

void SelectMiravoltServicesEndpoint::refresh()
{
    // The entries must be in the list before this runs. For an endpoint that is not among them
    // findText gives -1, which clears the selection and lets the placeholder show.
    setCurrentIndex(findText(m_model.servicesEndpoint().name()));
    setEnabled(m_model.devMode());
}

ChooseSignInMethodPage::ChooseSignInMethodPage(ServicesSignInModel &model,
                                               std::function<void(SignInMethod)> onSignInMethodSelected,
                                               QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("chooseSignInMethodPage"));
    QVBoxLayout *column = nullptr;
    versionedColumn(this, column);
    column->addStretch();
    column->addWidget(new MiravoltBanner(model, this));
    auto *microsoft = outlinedButton(QStringLiteral("Sign In with Microsoft"),
                                     makeLogo(QStringLiteral("images/microsoft-logo.svg"), 21, nullptr), this);
    auto *envelope = new QLabel(QStringLiteral("\u2709"));
    auto *email = outlinedButton(QStringLiteral("Sign In with Email"), envelope, this);
    // The callback is captured by value, so each button keeps its own copy after the constructor
    // returns. In SignInPage it replaces this very page while the click is still being handled.
    connect(microsoft, &QPushButton::clicked, this, [onSignInMethodSelected] {
        onSignInMethodSelected(SignInMethod::SignInWithMicrosoft);
    });
    connect(email, &QPushButton::clicked, this, [onSignInMethodSelected] {
        onSignInMethodSelected(SignInMethod::SignInWithEmail);
    });
    column->addWidget(microsoft);
    column->addWidget(email);
    m_selector = new SelectMiravoltServicesEndpoint(model, this);
    column->addWidget(m_selector);
    auto *link = new LinkLabel(QStringLiteral("Don't have your account details?"), [this] {
        showCommonDialog(this, DialogType::info, QString(),
                         QStringLiteral("If you don't have your account details, contact your Organisation's Miravolt "
                                        "Administrator to get started."),
                         {DialogAction{QStringLiteral("Ok")}}, true);
    }, this);
    link->setObjectName(QStringLiteral("dontHaveAccountDetailsLabel"));
    link->setStyleSheet(QStringLiteral("color: #3375CC; font-weight: 600;"));
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(&model, &ServicesSignInModel::changed, this, [this] { refresh(); });
    refresh();
}

void ChooseSignInMethodPage::refresh()
{
    // Hides the selector outside developer mode; whether it is enabled and which entry it shows is
    // handled by the selector itself from the same signal.
    m_selector->setVisible(m_model.devMode());
}

SignInWithEmailPage::SignInWithEmailPage(ServicesSignInModel &model, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_model(model), m_onBack(std::move(onBack)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("signInWithEmailPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Read once to choose between building now and waiting. In both cases buildForm() comes before
    // restoreSession(), which needs the e-mail field.
    m_restored = api::sessionStore().restored();
    if (m_restored) {
        buildForm();
        restoreSession();
    } else {
        // Nothing shows until the saved session is back; then the fields are prefilled.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = api::sessionStoreToken.listen(this, [this, connection] {
            // The store can report changes before the restore is done; those are passed over. The
            // flag also keeps the form from being built twice.
            if (m_restored || !api::sessionStore().restored())
                return;
            m_restored = true;
            disconnect(*connection);
            buildForm();
            restoreSession();
        });
    }
    connect(&model, &ServicesSignInModel::changed, this, [this] { refresh(); });
}

// Builds one of two forms from the status at this moment: a plain message for a user who is
// already logged in, or the full set of fields. The first leaves m_email, m_password, m_devActions
// and m_back unset, which is why the other methods test them before use.
void SignInWithEmailPage::buildForm()
{
    auto *form = new QWidget(this);
    m_form = form;
    m_layout->addWidget(form);
    QVBoxLayout *column = nullptr;
    QWidget *overlay = versionedColumn(form, column);

    if (m_model.sessionModel().status() == api::SessionStatus::logged_in) {
        m_status = new QLabel(QStringLiteral("Logged in as ") + profileUsername(m_model.sessionModel()), form);
        m_status->setObjectName(QStringLiteral("statusMessage"));
        column->addStretch();
        column->addWidget(m_status, 0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }

    column->addStretch();
    column->addWidget(new MiravoltBanner(m_model, form));
    auto *title = new QLabel(QStringLiteral("Sign in to Miravolt"), form);
    title->setObjectName(QStringLiteral("title"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    column->addWidget(title);

    const auto field = [form](const QString &name, const QString &hint, const QString &icon) {
        auto *edit = new QLineEdit(form);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setMinimumHeight(40);
        edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: #F5F5F5; border: 1px solid #E0E0E0; padding-left: 6px; }"));
        edit->addAction(new QAction(icon, edit), QLineEdit::LeadingPosition);
        return edit;
    };
    m_email = field(QStringLiteral("email"), QStringLiteral("Miravolt Account username"), QStringLiteral("\u2709"));
    // Adds to the hints that the helper has set; plain assignment would drop the ones against
    // predictive text and automatic capitals.
    m_email->setInputMethodHints(m_email->inputMethodHints() | Qt::ImhEmailCharactersOnly);
    m_password = field(QStringLiteral("password"), QStringLiteral("Miravolt Account password"), QStringLiteral("\U0001F512"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(m_password->inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhHiddenText);
    // Enter in the user name moves on to the password, and Enter there submits, the same as the
    // button.
    connect(m_email, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { submit(); });
    auto *passwordRow = new QHBoxLayout();
    passwordRow->setSpacing(0);
    passwordRow->addWidget(m_password, 1);
    m_obscure = new QToolButton(form);
    m_obscure->setObjectName(QStringLiteral("obscureButton"));
    m_obscure->setCheckable(true);
    m_obscure->setText(QStringLiteral("Show"));
    m_obscure->setToolTip(QStringLiteral("Show password"));
    // Checked means the password is readable. The caption names what the next click does, so it
    // changes together with the echo mode.
    connect(m_obscure, &QToolButton::toggled, this, [this](bool shown) {
        m_password->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_obscure->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
    });
    passwordRow->addWidget(m_obscure);
    column->addWidget(m_email);
    column->addLayout(passwordRow);

    // The developer actions are made when developer mode first shows them.
    m_devActions = new QWidget(form);
    m_devActions->setObjectName(QStringLiteral("actions"));
    // Stays an empty, hidden container until refresh() finds developer mode on.
    m_devActions->hide();
    column->addWidget(m_devActions);

    auto *login = new QPushButton(QStringLiteral("Sign In"), form);
    login->setObjectName(QStringLiteral("loginButton"));
    login->setMinimumHeight(45);
    login->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: 600; border: none; "
                                        "border-radius: 4px; } QPushButton:hover { background: #000ACC; }")
                             .arg(primaryColour().name()));
    connect(login, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(login);

    auto *forgot = new LinkLabel(QStringLiteral("Forgot your password?"), [this] { launchForgotPasswordUrl(); }, form);
    forgot->setObjectName(QStringLiteral("forgotLabel"));
    forgot->setStyleSheet(QStringLiteral("color: #000ACC; font-size: 20px;"));
    column->addSpacing(8);
    column->addWidget(forgot, 0, Qt::AlignLeft);
    column->addStretch();

    // Belongs to the overlay but to no layout, so it keeps its fixed place at the top left,
    // whatever the column does.
    m_back = new QToolButton(overlay);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QStringLiteral("\u2190"));
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setFixedSize(40, 40);
    m_back->move(8, 8);
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    // Sets the first visibility of the back button and the developer actions; changes the model
    // reported before the form existed had no widgets to act on.
    refresh();
}

// Prefills the user name from the saved session, else from the build information, else with
// nothing. A saved name wins even when it is empty, as only a missing one falls through to the
// build information.
void SignInWithEmailPage::restoreSession()
{
    if (!m_email)
        return;
    const std::optional<QString> saved = m_model.sessionModel().sessionParameters().sessionInfo().username();
    const QString name = saved ? *saved : meta::buildInformation().username.value_or(QString());
    // Setting the same text again would needlessly move the cursor and clear the undo history.
    if (name != m_email->text())
        m_email->setText(name);
}

void SignInWithEmailPage::buildDevActions()
{
    auto *actions = new QVBoxLayout(m_devActions);
    actions->setContentsMargins(0, 0, 0, 0);
    auto *settingsButton = new QToolButton(m_devActions);
    settingsButton->setObjectName(QStringLiteral("settingsButton"));
    settingsButton->setText(QStringLiteral("\u2699"));
    settingsButton->setToolTip(QStringLiteral("Settings"));
    connect(settingsButton, &QToolButton::clicked, this, [this] { ShellHooks::current().showSettings(this); });
    actions->addWidget(settingsButton, 0, Qt::AlignRight);
    actions->addWidget(new SelectMiravoltServicesEndpoint(m_model, m_devActions));
}

// Runs on every model change, also before the form is built and when it shows only the logged-in
// message, so each widget is tested first.
void SignInWithEmailPage::refresh()
{
    if (m_devActions) {
        // The layout doubles as the mark that the actions were built: it is missing until
        // buildDevActions() runs, so switching developer mode off and on again reuses the same
        // widgets.
        if (m_model.devMode() && !m_devActions->layout())
            buildDevActions();
        m_devActions->setVisible(m_model.devMode());
    }
    if (m_back) {
        m_back->setVisible(m_model.supportsMsLogin());
        // No layout manages the button, so it is lifted over its siblings in the overlay to stay
        // visible and clickable.
        m_back->raise();
    }
}

// Reached from the button and from Enter in the password field. Does nothing on the logged-in
// form, which has no fields, and stops with a warning when either text is empty.
void SignInWithEmailPage::submit()
{
    if (!m_email || !m_password)
        return;
    const QString username = m_email->text();
    const QString password = m_password->text();
    // The texts are not trimmed for this test: a user name of blanks goes out (as an empty one).
    if (username.isEmpty() || password.isEmpty()) {
        showCommonDialog(this, DialogType::warning, QStringLiteral("password not provided"), QString(),
                         {DialogAction{QStringLiteral("OK")}}, true);
        return;
    }
    runDetached(exchangePasswordForAccessToken(username, password));
}

// Takes the texts by value, so the coroutine has its own copies while it waits and later edits in
// the fields do not change the attempt.
QCoro::Task<void> SignInWithEmailPage::exchangePasswordForAccessToken(QString username, QString password)
{
    // The page can be destroyed while the request runs; this pointer then turns null and tells the
    // code after the wait.
    QPointer<SignInWithEmailPage> self(this);
    // The address this attempt goes to: the model may pick its endpoint again while it runs.
    const QUrl attempted = m_model.servicesEndpoint().servicesAddress();
    const meta::Result<api::MiravoltServicesSession> result = co_await m_model.authenticateWithPassword(username, password);
    // Handled before the test of the page, because it uses no member: a sign-in that succeeds
    // after the page has gone is still dispatched.
    if (result.isSuccess()) {
        api::signIn.dispatch(api::MiravoltServicesSignInResult{*result.value(), password});
        co_return;
    }
    // From here on the code uses the page as the parent of the dialog, so a failure after the page
    // has gone ends silently.
    if (!self)
        co_return;
    const meta::FailurePtr failure = result.error();
    std::vector<DialogAction> actions;
    // A certificate failure offers two buttons, first the one that opens the certificate hook and
    // then "Ok"; any other failure offers "Ok" alone.
    if (meta::isCertificateError(*failure)) {
        // The address whose certificate failed: the one this attempt went to.
        const QUrl address = attempted;
        // The button may be pressed much later. The guarded pointer hands the hook null instead of
        // a dangling page if the page has gone by then.
        QPointer<QWidget> page(this);
        actions.push_back({QStringLiteral("Add Certificate Chain"),
                           [page, address] { ShellHooks::current().addCertificate(page, address); }});
    }
    actions.push_back({QStringLiteral("Ok")});
    showCommonDialog(this, DialogType::danger, QStringLiteral("An error has occurred"),
                     QString::fromStdString(failure->toString()), std::move(actions), false);
}

namespace {
// Opens `address` with the system's browser, or tells the user it could not.
QCoro::Task<void> openInBrowser(QString address)
{
    platform::UrlLauncher &launcher = platform::urlLauncher();
    const QUrl url(address);
    const bool canLaunch = co_await launcher.canLaunch(url);
    // A launcher that declines the address and a launch that fails both fall through to the same
    // notification; only a successful launch returns early.
    if (canLaunch) {
        const bool launched = co_await launcher.launch(url);
        if (launched)
            co_return;
    }
    // Shown always: an unhandled error that is not would be dropped by the notification store.
    meta::UnknownErrorNotification notification = meta::UnknownErrorNotification::of(
        std::make_shared<const meta::Err>(meta::ErrStatusCode::unhandled, "Could not launch " + address.toStdString()));
    notification.signedOut = true;
    meta::sendNotification(notification);
}
} // namespace

void SignInWithEmailPage::launchForgotPasswordUrl()
{
    // The path brings its own slash, so the configured portal address is expected to end without
    // one.
    openInBrowser(api::DeploymentConfiguration::current().accountPortalAddress().value_or(QString()) +
                  QStringLiteral("/forgot-password"));
}

// The model starts from the session the store holds at this moment and is a child of the page, so
// it goes when the page does. It has to exist before rebuild(), which hands it to the first child
// page.
SignInPage::SignInPage(SignInOperations operations, QWidget *parent)
    : QWidget(parent), m_model(new ServicesSignInModel(api::sessionStore().model(), std::move(operations), this)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("signInPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_model, &ServicesSignInModel::changed, this, [this] {
        // A single-address environment offers only the e-mail page; this alone does not
        // change the page on screen.
        if (m_method != SignInMethod::SignInWithEmail && !m_model->supportsMsLogin())
            m_method = SignInMethod::SignInWithEmail;
    });
    rebuild();
}

// Passing no method leads back to the choice of method, or to the e-mail page when the model has
// no Microsoft sign-in. Setting the same method again also builds a new page, so texts typed into
// the old one are lost.
void SignInPage::setMethod(std::optional<SignInMethod> method)
{
    m_method = method;
    rebuild();
}

void SignInPage::rebuild()
{
    if (m_page) {
        m_layout->removeWidget(m_page);
        m_page->hide();
        // A rebuild often starts inside a click on the old page, for example on its back button.
        // Deleting the page at once would destroy the sender while its handler still runs, so it
        // is hidden now and deleted from the event loop.
        m_page->deleteLater();
    }
    QWidget *page = nullptr;
    // With Microsoft sign-in supported, the Microsoft method gives its page and no method gives
    // the choice. Everything else gives the e-mail page, so a stored Microsoft method has no
    // effect once the model stops supporting it.
    if (m_model->supportsMsLogin() && m_method == SignInMethod::SignInWithMicrosoft) {
        page = new SignInWithMicrosoftPage(*m_model, [this] { setMethod(std::nullopt); }, this);
    } else if (m_model->supportsMsLogin() && !m_method) {
        page = new ChooseSignInMethodPage(*m_model, [this](SignInMethod method) { setMethod(method); }, this);
    } else {
        page = new SignInWithEmailPage(*m_model, [this] { setMethod(std::nullopt); }, this);
    }
    m_page = page;
    m_layout->addWidget(page);
}

} // namespace shell

#include "moc_sign_in_page.cpp"
