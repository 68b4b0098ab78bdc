/*
 * Builds the Yes/No question about a new master action and installs two dialog functions into the
 * shared command dependencies. A button first sets or clears the dialog's answer and then emits
 * answered(); the connected handler copies that answer out and pops the navigator, after which the
 * waiting coroutine returns the copy. The second function builds the bulk form and waits until the
 * page that shows it is done.
 */
#include "actions/action_completion_dialogs.h"
#include "actions/master_action_data_table.h"

#include "actions/widget_above.h"

#include "commands/record_command_spec.h"
#include "widgets/buttons/text_button.h"
#include "widgets/navigation/navigator.h"
#include "widgets/theme/theme_roles.h"

#include "miravolt_software/api_v4/action_completion.pb.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QAbstractButton>
#include <QVBoxLayout>

namespace actions {

MasterActionDialog::MasterActionDialog(QWidget *parent) : QWidget(parent)
{
    setObjectName("masterActionDialog");
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    setMaximumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    m_title = new QLabel("Create a new Master Action?", this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel("This Master Action has Sub-Action(s) that are repeatable.\n\nWould you like to create a new "
                        "Master Action to be associated with the repeated Sub-Actions?",
                        this);
    m_text->setWordWrap(true);
    m_copyUserFields = new QCheckBox("Copy User Fields to Succeeding Actions", this);
    m_copyDocumentLinks = new QCheckBox("Copy Document Links to Succeeding Actions", this);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addSpacing(16);
    layout->addWidget(m_copyUserFields);
    layout->addWidget(m_copyDocumentLinks);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_no = widgets::NewBuildButton(
        "No",
        [this] {
            // The answer is settled before the signal goes out, because the handler reads answer()
            // while the signal is being emitted.
            m_answer.reset();
            Q_EMIT answered();
        },
        widgets::ButtonType::secondary, this);
    m_yes = widgets::NewBuildButton(
        "Yes",
        [this] {
            // The ticks are read only at the press, so changing a box beforehand leaves answer()
            // empty.
            m_answer = commands::MasterActionTicks{.copyUserFields = m_copyUserFields->isChecked(),
                                                   .copyDocumentLinks = m_copyDocumentLinks->isChecked()};
            Q_EMIT answered();
        },
        widgets::ButtonType::primary, this);
    buttons->addWidget(m_no);
    buttons->addWidget(m_yes);
    layout->addLayout(buttons);
}

void installActionCompletionDialogs()
{
    // Starting from the current set keeps every other dependency as it was; only two members are
    // replaced before the set is installed again.
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.masterActionDialog = [](QObject *context) -> QCoro::Task<std::optional<commands::MasterActionTicks>> {
        // Without a widget there is nowhere to show the question, and the caller gets the same
        // empty result as after "No".
        QWidget *widget = widgetAbove(context);
        if (!widget)
            co_return std::nullopt;
        widgets::Navigator *navigator = widgets::Navigator::of(widget);
        // The QPointer turns null when the dialog is destroyed, so the handler can test it before
        // reading the answer.
        QPointer<MasterActionDialog> dialog = new MasterActionDialog(navigator);
        // The result is kept apart from the dialog, which may be gone when the coroutine resumes.
        // A tap outside never runs the handler, so the value stays empty and counts as "No".
        auto answer = std::make_shared<std::optional<commands::MasterActionTicks>>();
        QObject::connect(dialog, &MasterActionDialog::answered, navigator, [dialog, answer, navigator] {
            if (dialog)
                *answer = dialog->answer();
            navigator->pop();
        });
        meta::Completion<> closed = navigator->push(dialog, {.dialog = true, .barrierDismissible = true});
        co_await closed;
        co_return *answer;
    };
    dependencies.bulkActionCompletionForm = [](QObject *context, commands::FormState form,
                                               commands::SendFunction send) -> QCoro::Task<void> {
        // A named local stays in the coroutine's frame until the awaited page has finished, so the
        // builder outlives the page it built.
        const BuildActionCompletionForm bulk(std::move(form), std::move(send));
        QCoro::Task<void> showing = commands::CommandDependencies::current().showCommandPageInDialog(
            context, bulk.build(context),
            commands::CommandPageDialog{.barrierDismissible = false, .widthFraction = 0.6, .heightFraction = 0.9});
        co_await std::move(showing);
    };
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_action_completion_dialogs.cpp"
