/*
 * Turns a command's page object into a record page widget by filling form::RecordPageOptions. The
 * title, the model lookup and the submit are closures that share ownership of the page object, so
 * it lives as long as the widget keeps them. Options the page does not provide, the submit and the
 * button bar, stay unset.
 */
#include "commands/views/command_form_page_view.h"

#include "commands/command_for_record_model_page.h"

#include "form/record_form.h"
#include "form/record_page.h"
#include "form/record_scaffold.h"
#include "record/record_controller.h"
#include "record/record_model.h"
#include "shell/start_up.h"
#include "widgets/theme/miravolt_theme.h"

#include <QLabel>
#include <QPalette>
#include <QPointer>

namespace commands {

QWidget *buildCommandFormPage(QWidget *parent, std::shared_ptr<const CommandForRecordModelPage> page, bool inDialog)
{
    form::RecordPageOptions options;
    options.title = [page, inDialog](QWidget *titleParent) -> QWidget * {
        auto *title = new QLabel(QString::fromStdString(page->title()), titleParent);
        title->setObjectName(QStringLiteral("commandPageTitle"));
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText,
                         inDialog ? QColor(Qt::white) : widgets::MiravoltTheme::of(titleParent).newAppbarTextColor());
        title->setPalette(palette);
        return title;
    };
    options.recordKey = page->getRecordKey();
    // The duration is ignored; the page object alone supplies the model for a key.
    options.service = record::RecordServiceWrapper(
        [page](const meta::RecordKey &key, meta::Duration) { return page->selectModel(key); });
    // The page's own widget is the submit's context; it exists once the page is built.
    const auto self = std::make_shared<QPointer<QWidget>>();
    // The closure reads the pointer when the user submits, long after it is filled below; if the
    // widget has been destroyed by then, the submit gets a null context.
    if (page->hasSubmit())
        options.save = [page, self](std::shared_ptr<meta::RecordController> controller) {
            // A controller of another class gives null here, and nothing is submitted.
            const auto recordController = std::dynamic_pointer_cast<record::RecordController>(controller);
            if (recordController)
                shell::runDetached(page->submit(self->data(), *recordController));
        };
    options.restored = page->restored();
    // The lambda copies the bar, so it does not depend on this reference.
    if (const CommandForRecordModelPage::ButtonBar &bar = page->buttonBar())
        options.buttonBar = [bar](record::RecordController::Ptr controller, QWidget *barParent) {
            return bar(std::move(controller), barParent);
        };
    options.inDialog = inDialog;
    auto *shown = new form::RecordPage(std::move(options), parent);
    shown->setObjectName(QStringLiteral("CommandForRecordModelPage"));
    *self = shown;
    return shown;
}

} // namespace commands
