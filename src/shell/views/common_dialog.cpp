/*
 * Builds a modal dialog, shows it and returns at once, so the caller learns of the choice through
 * the action's step. Whether the user may dismiss it is enforced in CommonDialog, which blocks
 * reject(), while the action buttons close through done() and are not affected.
 */
#include "shell/views/common_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

class CommonDialog final : public QDialog {
public:
    CommonDialog(QWidget *parent, bool dismissible) : QDialog(parent), m_dismissible(dismissible) {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The key is accepted here so that it does not travel on to the parent.
        if (event->key() == Qt::Key_Escape && !m_dismissible) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // QDialog also routes the window's close button through reject(), so this override keeps a
    // dialog that is not dismissible open in that case too.
    void reject() override
    {
        if (m_dismissible)
            QDialog::reject();
    }

private:
    bool m_dismissible;
};

QString colourOf(DialogType type)
{
    switch (type) {
    case DialogType::warning:
        return QStringLiteral("#FFC107");
    case DialogType::danger:
        return QStringLiteral("#F44336");
    case DialogType::info:
        // Info shares the final return, which also gives a colour for a value outside the enum.
        break;
    }
    return QStringLiteral("#215389");
}

} // namespace

QDialog *showCommonDialog(QWidget *parent, DialogType type, const QString &title, const QString &message,
                          std::vector<DialogAction> actions, bool barrierDismissible)
{
    auto *dialog = new CommonDialog(parent, barrierDismissible);
    dialog->setObjectName(QStringLiteral("commonDialog"));
    // The dialog deletes itself after closing, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setProperty("dialogType", static_cast<int>(type));
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px; color: %1;").arg(colourOf(type)));
    auto *body = new QLabel(message, dialog);
    body->setObjectName(QStringLiteral("dialogMessage"));
    body->setWordWrap(true);
    // Markup in the message is shown literally instead of being rendered.
    body->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    layout->addWidget(body);
    auto *row = new QHBoxLayout();
    row->addStretch();
    for (DialogAction &action : actions) {
        auto *button = new QPushButton(action.label, dialog);
        // The step is moved into the connection and so outlives the actions vector. Deletion on
        // close is deferred to the event loop, so the step can still run after done(); an empty
        // step just closes the dialog.
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, step = std::move(action.onPressed)] {
            dialog->done(QDialog::Accepted);
            if (step)
                step();
        });
        row->addWidget(button);
    }
    layout->addLayout(row);
    dialog->setMinimumWidth(360);
    dialog->show();
    return dialog;
}

} // namespace shell
