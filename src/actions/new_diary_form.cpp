/*
 * Shows the note form and hands each user action to the model. Typing goes to setContent(), the
 * buttons end in the model's save() or cancel(), and two signals come back: changed runs follow(),
 * which redraws whatever depends on the model's state, and closeRequested runs close(). Cancel,
 * the back arrow and a successful save all close through that second signal. The button bar does
 * not last: follow() makes a new one at each change.
 */
#include "actions/new_diary_form.h"

#include "actions/captioned_field.h"
#include "actions/new_diary_form_model.h"

#include "widgets/buttons/buttons_bar.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/close_navigation.h"
#include "widgets/theme/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace actions {

NewDiaryForm::NewDiaryForm(miravolt_api::ObjectKey action, commands::FormState form, commands::SendFunction send,
                           bool desktop, QWidget *parent)
    : QWidget(parent),
      m_model(std::make_unique<NewDiaryFormModel>(std::move(action), std::move(form), std::move(send)))
{
    setObjectName(QStringLiteral("NewDiaryForm"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    widgets::markRole(appBar, widgets::ThemeRole::AppBar);
    auto *bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    m_back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), QColor(Qt::white),
                                     QStringLiteral("Back"), [this] { m_model->cancel(); }, 20, appBar);
    m_back->setObjectName(QStringLiteral("backButton"));
    bar->addWidget(m_back);
    auto *title = new QLabel(QStringLiteral("Add Diary"), appBar);
    title->setObjectName(QStringLiteral("title"));
    widgets::markRole(title, widgets::ThemeRole::AppBarTitle);
    bar->addWidget(title, 1);
    if (desktop) {
        m_appBarButton = new widgets::CloseButtonWidget(appBar);
    } else {
        m_appBarButton = new widgets::IconButton(widgets::materialIcon(QStringLiteral("check")), QColor(Qt::white),
                                                 QString(), [this] {
                                                     // QCoro runs the coroutine at once up to its first
                                                     // wait and lets it finish after this local task
                                                     // object is gone, so dropping the task does not stop
                                                     // the save.
                                                     QCoro::Task<void> saving = save();
                                                     Q_UNUSED(saving);
                                                 },
                                                 20, appBar);
        m_appBarButton->setObjectName(QStringLiteral("checkButton"));
    }
    bar->addWidget(m_appBarButton);
    column->addWidget(appBar);
    column->addSpacing(15);

    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("diaryContent"));
    m_content->setFixedHeight(90);
    m_contentField = captionedField(QStringLiteral("Diary Content"), m_content, this);
    column->addWidget(m_contentField);
    m_createdBy = new QLineEdit(m_model->createdBy());
    m_createdBy->setObjectName(QStringLiteral("createdBy"));
    m_createdBy->setReadOnly(true);
    column->addWidget(captionedField(QStringLiteral("Created By"), m_createdBy, this));
    m_createdAt = new QLineEdit(m_model->createdAtText());
    m_createdAt->setObjectName(QStringLiteral("createdAt"));
    m_createdAt->setReadOnly(true);
    column->addWidget(captionedField(QStringLiteral("Created At"), m_createdAt, this));
    // The stretch takes the spare height, so the bar that follow() appends after it stays at the
    // bottom edge.
    column->addStretch(1);

    connect(m_content, &QPlainTextEdit::textChanged, this, [this] { m_model->setContent(m_content->toPlainText()); });
    connect(m_model.get(), &NewDiaryFormModel::changed, this, &NewDiaryForm::follow);
    connect(m_model.get(), &NewDiaryFormModel::closeRequested, this, &NewDiaryForm::close);
    // Brings the widgets to the model's starting state and makes the first button bar. It uses the
    // layout, m_contentField and m_appBarButton, so it has to come after they are set up.
    follow();
}

// Defined here, where the model's full type is known; the header only declares it, and the
// unique_ptr needs the full type to delete it.
NewDiaryForm::~NewDiaryForm() = default;

// Relies on the order in which follow() builds the bar: Cancel at 0, Save at 1. The pointer is
// good only until the next change of the model, which replaces the bar and its buttons.
QAbstractButton *NewDiaryForm::saveButton() const
{
    return m_buttons && m_buttons->buttons().size() == 2 ? m_buttons->buttons()[1] : nullptr;
}

QAbstractButton *NewDiaryForm::cancelButton() const
{
    return m_buttons && !m_buttons->buttons().empty() ? m_buttons->buttons()[0] : nullptr;
}

void NewDiaryForm::follow()
{
    m_contentField->setStyleSheet(m_model->highlighted()
                                      ? QStringLiteral("#diaryContent { border: 2px solid #FFA000; background: #FFF8E1; }")
                                      : QString());
    m_contentField->setProperty("highlighted", m_model->highlighted());
    // While a save runs the check button is disabled, but a close button stays usable: for it the
    // cast is not null, so the condition holds whatever submitting() says.
    m_appBarButton->setEnabled(!m_model->submitting() || qobject_cast<widgets::CloseButtonWidget *>(m_appBarButton));
    if (m_buttons) {
        layout()->removeWidget(m_buttons);
        m_buttons->hide();
        // Deleted later, not at once, because this can run inside a click on the old bar: Save
        // calls the model, which emits changed before its first wait. The bar is hidden meanwhile,
        // since it lives on until control returns to the event loop.
        m_buttons->deleteLater();
    }
    // Stays an empty callback while a save runs, so the new Save button has nothing to call as
    // well as being disabled.
    widgets::Callback onSave;
    if (m_model->saveEnabled())
        onSave = [this] {
            QCoro::Task<void> saving = save();
            Q_UNUSED(saving);
        };
    m_buttons = widgets::BuildButtonsBar({{.caption = QStringLiteral("Cancel"), .onPressed = [this] { m_model->cancel(); }},
                                          {.caption = QStringLiteral("Save"), .onPressed = onSave,
                                           .enabled = m_model->saveEnabled()}},
                                         this);
    m_buttons->setObjectName(QStringLiteral("buttonsBar"));
    layout()->addWidget(m_buttons);
}

QCoro::Task<void> NewDiaryForm::save()
{
    // The form may be destroyed while the save is awaited. The pointer then turns null and is
    // tested first below, before m_model is touched.
    const QPointer<NewDiaryForm> self(this);
    QCoro::Task<bool> saving = m_model->save();
    const bool closed = co_await std::move(saving);
    // The command posts the failure for its record too; the same text shows once.
    if (self && !closed && m_model->lastFailure()) {
        QCoro::Task<void> shown = widgets::showError(self, m_model->lastFailure());
        Q_UNUSED(shown);
    }
}

void NewDiaryForm::close()
{
    widgets::handleCloseNavigation(this);
}

} // namespace actions

#include "moc_new_diary_form.cpp"
