/*
 * Shows whether a token is set and, on a tap, opens a dialog that has a new one issued. TokenInput
 * draws a disabled field and handles the mouse itself; openDialog() packs the token callback and a
 * message handler for the model, and GenerateTokenDialog adds the callback that closes it. Inside
 * the dialog the name input writes to the model, the generate button starts it, and its changed
 * signal leads to refresh(), which enables or disables that button.
 */
#include "form/token_input.h"

#include "form/input_field_with_focus.h"
#include "form/simple_text_input.h"
#include "form/theme_stand_in.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/widget_hooks.h"
#include "meta/runtime/provider.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace form {

TokenInput::TokenInput(const std::optional<QString> &token, TokenCallback onToken, QWidget *parent)
    : QWidget(parent), m_onToken(std::move(onToken)), m_field(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TokenInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 5);
    m_field->setObjectName(QStringLiteral("tokenField"));
    m_field->setReadOnly(true);
    m_field->setEnabled(false);
    m_field->setFrame(false);
    m_field->setTextMargins(3, 8, 3, 8);
    // Only the hint goes into the field, not the token. It shows because the field's own text is
    // left empty.
    m_field->setPlaceholderText(hintFor(token));
    QFont font = m_field->font();
    font.setPixelSize(14);
    m_field->setFont(font);
    // A disabled field takes no clicks: they reach this input.
    m_field->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_field);
    setCursor(Qt::PointingHandCursor);
}

QString TokenInput::hintFor(const std::optional<QString> &token)
{
    // A token that is present but empty counts as not set.
    return token && !token->isEmpty() ? QStringLiteral("Token set, tap to generate a new token")
                                      : QStringLiteral("Token not set, tap to generate");
}

void TokenInput::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget pressed keeps receiving the mouse until the release, so the release can fall
    // outside it; letting go there opens nothing.
    if (rect().contains(event->position().toPoint()))
        openDialog();
}

GenerateTokenDialog *TokenInput::openDialog()
{
    // The dialog belongs to the window, not to this input, so the input may be destroyed while the
    // dialog is open. A message arriving then is dropped, while the token callback still works
    // because the lambda holds its own copy.
    QPointer<TokenInput> self(this);
    GenerateTokenModel::Callbacks callbacks{
        .onToken = [onToken = m_onToken](const std::optional<QString> &token) {
            if (onToken)
                onToken(token);
        },
        .onMessage = [self](bool, const QString &message) {
            if (!self)
                return;
            widgets::showSnackBar(self, message);
        },
        .onClose = {}};
    auto *dialog = new GenerateTokenDialog(std::move(callbacks), window());
    // The dialog deletes itself once closed, so the returned pointer must not be kept beyond that.
    // open() returns at once, and results arrive through the callbacks.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

GenerateTokenDialog::GenerateTokenDialog(GenerateTokenModel::Callbacks callbacks, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GenerateTokenDialog"));
    setWindowTitle(QStringLiteral("Generate Token"));
    QPointer<GenerateTokenDialog> self(this);
    // Replaces any onClose the caller passed, and must be set before the callbacks are moved into
    // the model. The guarded pointer makes a late call after the dialog is gone do nothing.
    callbacks.onClose = [self] {
        if (self)
            self->close();
    };
    m_model = new GenerateTokenModel(std::move(callbacks), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // bar would lack its primary colour behind the white text.
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, widgets::MiravoltTheme::of(this).theme().primaryColor);
    barPalette.setColor(QPalette::WindowText, Qt::white);
    barPalette.setColor(QPalette::ButtonText, Qt::white);
    bar->setPalette(barPalette);
    auto *barRow = new QHBoxLayout(bar);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setArrowType(Qt::LeftArrow);
    back->setAutoRaise(true);
    auto *title = new QLabel(QStringLiteral("Generate Token"), bar);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("\u2715"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    barRow->addWidget(back);
    barRow->addWidget(title, 1);
    barRow->addWidget(close);
    connect(back, &QToolButton::clicked, this, &QDialog::close);
    connect(close, &QToolButton::clicked, this, &QDialog::close);
    column->addWidget(bar);

    auto *nameBox = new QWidget(this);
    auto *nameLayout = new QVBoxLayout(nameBox);
    nameLayout->setContentsMargins(15, 15, 15, 15);
    auto *name = new SimpleTextInput(
        m_model->applicationName(), [this](const QString &text) { m_model->setApplicationName(text); },
        {.valueType = miravolt_api::ValueType_String});
    name->setObjectName(QStringLiteral("applicationName"));
    auto *field = new InputFieldWithFocus(theme::formFieldItemLabel(QStringLiteral("Enter Application Name")), name, {});
    field->setMinimumHeight(50);
    // The field is created without a parent; adding it to this layout makes it a child of nameBox,
    // which then owns it.
    nameLayout->addWidget(field);
    column->addWidget(nameBox);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(15, 0, 15, 15);
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_generate = new QPushButton(QStringLiteral("Generate Token"), this);
    m_generate->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_generate);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_generate, &QPushButton::clicked, m_model, &GenerateTokenModel::generate);
    connect(m_model, &GenerateTokenModel::changed, this, &GenerateTokenDialog::refresh);

    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        // The height is asked for once the layout is filled, so it fits the content. The width is
        // cut to whole pixels: 1920 available give 1920 * 36 / 100 = 691.
        resize(widthFor(screen->availableGeometry()), sizeHint().height());
        // Passing the dialog as context ends the connection with it, as the screen can live
        // longer.
        connect(screen, &QScreen::availableGeometryChanged, this, [this](const QRect &available) {
            auto *animation = new QPropertyAnimation(this, "size", this);
            animation->setDuration(50);
            // With no start value set, the animation begins at the present size; only the width
            // changes. Each change of the available area makes a new animation, which deletes
            // itself when it stops.
            animation->setEndValue(QSize(widthFor(available), height()));
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
    // The changed signal tells only of later changes, so the button's first state is set here,
    // after both the model and the button exist.
    refresh();
}

void GenerateTokenDialog::refresh() { m_generate->setEnabled(m_model->generateEnabled()); }

} // namespace form

#include "moc_token_input.cpp"
