/*
 * Lays out the form for a new API token and ties it to CreateTokenState, which the page owns.
 * Input goes to the state through nameEdited, expiryPicked and the button actions; what needs the
 * screen, such as the file dialog, the snack bar or closing, comes back through the hooks built
 * here. The state's changed signal runs refresh(), which swaps the buttons when a token appears or
 * goes and then updates the remaining widgets.
 */
#include "admin/create_token_page.h"

#include "admin/create_token_state.h"
#include "admin/link_template_page_parts.h"

#include "api/signin/session_store.h"
#include "commands/export_to_excel_command.h"
#include "form/combo_box.h"
#include "form/input_field_with_focus.h"
#include "meta/results/err.h"
#include "pages/object_links.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/form_field_label.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/widget_hooks.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace admin {

namespace {

// The combo box works with these labels alone and hands the picked one to expiryPicked, so two
// options must not share a label.
QStringList expiryLabels()
{
    QStringList labels;
    for (const ExpiryOption &option : expiryOptions())
        labels << option.label;
    return labels;
}

// Called while the page is still being constructed, so it just stores a guarded pointer and leaves
// the page alone. The hooks may run after the page is gone, when that pointer is null.
CreateTokenState::Hooks createTokenPageHooks(QWidget *page)
{
    QPointer<QWidget> self(page);
    CreateTokenState::Hooks hooks;
    hooks.snackBar = [self](const QString &text) {
        if (self)
            widgets::showSnackBar(self, text);
    };
    hooks.copyToken = [self](const QString &token) {
        if (self)
            pages::copyText(self, token, QStringLiteral("Copied Token!"));
    };
    hooks.chooseConnectorPath = [self](QString proposedName) -> QCoro::Task<std::optional<QString>> {
        commands::SaveFileRequest request{"Save the Power BI connector", {"mez"}, proposedName.toStdString(),
                                          QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
        const meta::Result<std::optional<QString>> picked =
            co_await commands::showSaveFileDialog(self.data(), std::move(request));
        // A failed dialog is reported here and then looks like a cancelled one to the state: both
        // give nullopt, so the state has no error of its own to show.
        if (picked.isFailure()) {
            if (self)
                shell::runDetached(widgets::showError(self.data(), picked.error()));
            co_return std::nullopt;
        }
        // value() is an optional around the dialog's own optional path. This flattens the two, so
        // a missing value and a missing path both come back as nullopt.
        co_return picked.value().value_or(std::nullopt);
    };
    hooks.showMessage = [self](QString message) -> QCoro::Task<void> {
        if (!self)
            co_return;
        widgets::CommonDialogOptions options;
        options.actions.emplace_back(QStringLiteral("OK"), std::function<void()>());
        // The dialog takes its text as a meta::Err, so an ordinary message travels in one with
        // status ok and is shown with the plain type.
        co_await widgets::displayCommonDialog(self.data(), QStringLiteral("Power BI Connector"),
                                              std::make_shared<meta::Err>(meta::ErrStatusCode::ok, message.toStdString()),
                                              widgets::DialogType::plain, std::move(options));
    };
    hooks.showError = [self](meta::FailurePtr failure) {
        // The hook is a plain function and cannot await the dialog, so the dialog runs detached
        // and the state carries on at once.
        if (self)
            shell::runDetached(widgets::showError(self.data(), std::move(failure)));
    };
    hooks.close = [self] {
        if (self)
            widgets::handleCloseNavigation(self.data());
    };
    return hooks;
}

} // namespace

CreateTokenPage::CreateTokenPage(QWidget *parent)
    : QWidget(parent), m_state(new CreateTokenState(api::sessionStore().model(), createTokenPageHooks(this), {}, this))
{
    setObjectName(QStringLiteral("CreateTokenPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("createTokenBody"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("createTokenContent"));
    // Without this a child widget does not paint its Window colour, and the grey set below would
    // not show.
    content->setAutoFillBackground(true);
    QPalette background = content->palette();
    background.setColor(QPalette::Window, QColor::fromRgba(0xFFEEEEEE));
    content->setPalette(background);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("applicationNameInput"));
    m_name->setFrame(false);
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->nameEdited(text); });
    auto *label = new widgets::FormFieldItemLabel(
        QStringLiteral("Application Name"),
        {.required = true, .toolTip = QStringLiteral("A name to identify this token")});
    column->addWidget(new form::InputFieldWithFocus(label, m_name, {}));

    const ExpiryOption current = m_state->getter().expiryOption();
    const QStringList labels = expiryLabels();
    auto *expiry = new form::ComboBox<QString>(
        std::vector<QString>(labels.begin(), labels.end()),
        [this](std::optional<QString> label) { m_state->expiryPicked(label); }, current.label,
        {.allowFilter = false, .hint = expiryHint(current)});
    expiry->setObjectName(QStringLiteral("tokenExpiryBox"));
    m_expiry = expiry;
    column->addWidget(expiry);

    // The buttons have a layout of their own so that rebuildButtons can empty it without touching
    // the inputs above or the stretch below.
    m_buttons = new QVBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(10);
    column->addLayout(m_buttons);
    column->addStretch(1);
    scroll->setWidget(content);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    auto *scaffold = new widgets::ViewScaffold({.title = linkTemplateAppBarTitle(QStringLiteral("New API Token")),
                                                .appBarColor = theme.newAppbarBackgroundColor(),
                                                .body = scroll},
                                               this);
    layout->addWidget(scaffold);
    connect(m_state, &CreateTokenState::changed, this, &CreateTokenPage::refresh);
    // Must be called explicitly the first time: m_shownWithToken starts as false, so refresh()
    // sees no difference while there is no token and would leave the page without buttons.
    rebuildButtons();
    refresh();
}

void CreateTokenPage::rebuildButtons()
{
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The widget goes by deleteLater because a change made during a click can lead here while that
    // button's handler is still running.
    while (QLayoutItem *item = m_buttons->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old buttons are about to be deleted. The connector pointer stays null unless the button
    // is made again below, and refresh() relies on that.
    m_tokenButton = nullptr;
    m_connectorButton = nullptr;
    QPointer<CreateTokenPage> self(this);
    // Remembers which set of buttons is shown; refresh() compares against it to decide on a
    // rebuild.
    m_shownWithToken = m_state->hasToken();
    if (m_shownWithToken) {
        m_tokenButton = widgets::primaryButton(QStringLiteral("Copy Token"), [self] {
            if (self)
                self->m_state->copyToken();
        });
        m_tokenButton->setObjectName(QStringLiteral("copyTokenButton"));
        m_buttons->addWidget(m_tokenButton);
        // With a token there is nothing left to create, so the connector button is left out.
        return;
    }
    m_tokenButton = widgets::primaryButton(QStringLiteral("Create Token"), [self] {
        if (self)
            shell::runDetached(self->m_state->createToken());
    });
    m_tokenButton->setObjectName(QStringLiteral("createTokenButton"));
    m_buttons->addWidget(m_tokenButton);
    // Asked during a rebuild, not on each refresh, so a change in the answer alone does not add or
    // remove the button.
    if (m_state->offersConnector()) {
        m_connectorButton = widgets::primaryButton(QStringLiteral("Create PowerBI Connector"), [self] {
            // Checked again at the click, in addition to the enabled state that refresh() sets.
            if (self && self->m_state->canCreateToken())
                shell::runDetached(self->m_state->createPowerBIConnector());
        });
        m_connectorButton->setObjectName(QStringLiteral("createConnectorButton"));
        m_buttons->addWidget(m_connectorButton);
    }
}

void CreateTokenPage::refresh()
{
    if (m_state->hasToken() != m_shownWithToken)
        rebuildButtons();
    m_name->setReadOnly(m_state->disabled());
    if (m_connectorButton)
        m_connectorButton->setEnabled(m_state->canCreateToken());
    // The header knows just the base class. The cast holds as long as the constructor builds a
    // ComboBox of QString.
    auto *expiry = static_cast<form::ComboBox<QString> *>(m_expiry);
    const ExpiryOption current = m_state->getter().expiryOption();
    // After a pick the box already shows the current label, so it is written only when the state
    // has moved to another option.
    if (expiry->value() != current.label)
        expiry->setValue(current.label);
}

} // namespace admin

#include "moc_create_token_page.cpp"
