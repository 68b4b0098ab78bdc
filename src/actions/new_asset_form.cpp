/*
 * Shows a page for entering a new asset's parent, type and status and for saving it, either as a
 * dialog or as a page with its own app bar. The form holds the model, and each input hands the
 * user's choice to it. The model's changed signal then brings the state back through follow(),
 * which rewrites the inputs, marks and ticks from the model. A press on the tick starts the
 * model's save and shows a failure beside the button. installNewAssetForm() has to run before a
 * command can open the dialog through CommandDependencies.
 */
#include "actions/new_asset_form.h"

#include "commands/command_dependencies.h"
#include "commands/new_asset_form_model.h"

#include "form/hierarchy_inputs.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/buttons/text_button.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/dialogs/dialog_action_buttons.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/navigation/navigator.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"
#include "widgets/theme/theme_roles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace actions {

namespace {

// Climbs the parent chain starting with the context itself, so a context that is a widget is its
// own answer. A null context, or a chain with no widget in it, gives null.
QWidget *widgetAroundForm(QObject *context)
{
    for (QObject *at = context; at; at = at->parent())
        if (auto *widget = qobject_cast<QWidget *>(at))
            return widget;
    return nullptr;
}

// Started from a button: the save, its failure shown in the tick's scope.
QCoro::Task<void> saveFrom(QPointer<NewAssetTickButton> tick, commands::NewAssetFormModel *model)
{
    // The tick is held by a QPointer because the button can be destroyed while the save is
    // suspended. The raw model pointer is used before the wait and not after it.
    QCoro::Task<meta::FailurePtr> saving = model->save(tick.data());
    const meta::FailurePtr failure = co_await std::move(saving);
    // A null failure means the save succeeded. A null tick means the button went away during the
    // wait, which leaves no scope to show the message in.
    if (failure && tick)
        co_await widgets::showError(tick->scope()->content(), failure);
}

} // namespace

// Hosts the save button inside a notification scope, so that saveFrom() has a place near the
// button for its error. The model is kept by reference and must outlive every press.
NewAssetTickButton::NewAssetTickButton(commands::NewAssetFormModel &model, bool inDialog, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("NewAssetTickButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The press handler is handed on to the button, so it checks this pointer first and does
    // nothing once the widget is gone.
    const QPointer<NewAssetTickButton> self = this;
    m_scope = new widgets::NotificationScope(
        {.builder =
             [this, inDialog, self](QWidget *scopeParent) -> QWidget * {
                 const auto pressed = [self] {
                     if (self)
                         self->press();
                 };
                 // The theme is read when the builder runs. The themed buttons leave m_tick unset,
                 // and follow() relies on that to choose how to show a running save.
                 if (widgets::newBrandThemeActive().value()) {
                     if (inDialog)
                         m_button = new widgets::PrimaryButton(QStringLiteral("Save"), pressed, scopeParent);
                     else
                         m_button = new widgets::BuildButton(QStringLiteral("Save"), pressed, QString(), scopeParent);
                 } else {
                     auto *button = new QToolButton(scopeParent);
                     button->setAutoRaise(true);
                     button->setCursor(Qt::PointingHandCursor);
                     button->setToolTip(QStringLiteral("Save"));
                     auto *inner = new QHBoxLayout(button);
                     inner->setContentsMargins(4, 4, 4, 4);
                     const int size = 26;
                     // In the app bar the bar's text colour; in a dialog's button bar the brand blue.
                     const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(scopeParent);
                     m_tick = new widgets::MiravoltTick(widgets::MiravoltTickStatus::None,
                                                        inDialog ? theme.miravoltBlueColor() : theme.newAppbarTextColor(),
                                                        size, button);
                     // The tick lies on top of the tool button and would otherwise take the clicks
                     // meant for it.
                     m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
                     inner->addWidget(m_tick);
                     // 26 + 10 gives 36 pixels each way, enough for the tick and its margins, 4 +
                     // 26 + 4 = 34.
                     button->setMinimumSize(size + 10, size + 10);
                     connect(button, &QToolButton::clicked, button, pressed);
                     m_button = button;
                 }
                 m_button->setObjectName(QStringLiteral("newAssetSave"));
                 return m_button;
             }},
        this);
    layout->addWidget(m_scope);
    // Comes before the connection, so a change signalled during this call reaches the button
    // through the follow() below.
    m_model.tickBuilt();
    connect(&m_model, &commands::NewAssetFormModel::changed, this, &NewAssetTickButton::follow);
    follow();
}

// With a tick, a running save appears as its Busy status and the tool button stays enabled.
// Without one, the button itself is disabled until the job ends.
void NewAssetTickButton::follow()
{
    const bool busy = m_model.hasActiveJob();
    if (m_tick)
        m_tick->setStatus(busy ? widgets::MiravoltTickStatus::Busy : widgets::MiravoltTickStatus::None);
    else if (m_button)
        m_button->setEnabled(!busy);
}

void NewAssetTickButton::press()
{
    // The tool button stays clickable during a save, so this check is what keeps a second press
    // from starting another one.
    if (m_model.hasActiveJob())
        return;
    // Dropping the task does not cancel it: a QCoro coroutine starts at once and runs on without
    // its handle.
    static_cast<void>(saveFrom(this, &m_model));
}

// The model is built in the initialiser list because the inputs and ticks below take their first
// values and references from it. The inDialog flag decides the layout: a dialog gets its tick in
// the button bar, a page gets it in the app bar.
NewAssetForm::NewAssetForm(commands::FormState form, commands::SendFunction send, QObject *context, bool inDialog,
                           QWidget *parent)
    : QWidget(parent),
      m_model(std::make_unique<commands::NewAssetFormModel>(std::move(form), std::move(send), context)),
      m_inDialog(inDialog)
{
    setObjectName(QStringLiteral("NewAssetForm"));
    widgets::markRole(this, widgets::ThemeRole::Dialog);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar: the title and, inside a dialog, the close icon; outside, a back button
    // (not in workstation mode) and the tick.
    auto *appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("appBar"));
    widgets::markRole(appBar, widgets::ThemeRole::AppBar);
    auto *bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 0, 8, 0);
    if (!inDialog && !widgets::workstationMode().value()) {
        auto *back = new widgets::IconButton(widgets::materialIcon(QStringLiteral("arrow_back")), QColor::fromRgba(0xFFFFFFFF),
                                             QStringLiteral("Back"), {}, 20, appBar);
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, back, [back] { commands::CommandDependencies::current().closeNavigation(back); });
        bar->addWidget(back);
    }
    auto *title = new QLabel(QStringLiteral("New Asset"), appBar);
    title->setObjectName(QStringLiteral("title"));
    widgets::markRole(title, widgets::ThemeRole::AppBarTitle);
    bar->addWidget(title, 1);
    if (inDialog) {
        bar->addWidget(new widgets::CloseButtonWidget(appBar));
    } else {
        m_appBarTick = new NewAssetTickButton(*m_model, false, appBar);
        bar->addWidget(m_appBarTick);
    }
    column->addWidget(appBar);

    // The fields.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("newAssetFields"));
    auto *fields = new QVBoxLayout(body);
    fields->setContentsMargins(16, 16, 16, 16);
    fields->setSpacing(12);

    // The handlers below capture this plain pointer, which does not keep the model alive; the form
    // does.
    commands::NewAssetFormModel *model = m_model.get();
    m_parent = new form::SimpleHierarchyInput(
        [model](const miravolt_api::ObjectKey &key) { model->pickParent(key); }, commands::NewAssetFormModel::assetRoot(),
        model->assetValue(), {.showRootObjectName = true});
    m_parent->setObjectName(QStringLiteral("parentAssetInput"));
    m_parentField = field(QStringLiteral("Select a Parent Asset"), m_parent, &m_parentCover);
    fields->addWidget(m_parentField);

    m_type = new form::SimpleHierarchyInput(
        [model](const miravolt_api::ObjectKey &key) { static_cast<void>(model->pickType(key)); },
        commands::NewAssetFormModel::assetTypeRoot(), model->assetTypeValue(), {});
    m_type->setObjectName(QStringLiteral("assetTypeInput"));
    m_typeField = field(QStringLiteral("Asset Type"), m_type, &m_typeCover);
    fields->addWidget(m_typeField);

    // "Asset Status": dense radio rows, without the field decoration.
    m_statusField = new QWidget(body);
    m_statusField->setObjectName(QStringLiteral("assetStatusField"));
    m_statusField->setAutoFillBackground(true);
    auto *status = new QVBoxLayout(m_statusField);
    status->setContentsMargins(4, 4, 4, 4);
    status->setSpacing(2);
    status->addWidget(new widgets::FormFieldItemLabel(QStringLiteral("Asset Status"), {}, m_statusField));
    for (const std::string &option : commands::NewAssetFormModel::statusOptions()) {
        auto *radio = new QRadioButton(QString::fromStdString(option), m_statusField);
        // Qt refuses to uncheck the checked button of an exclusive group, so follow() could not
        // clear a selection. With exclusivity off, the model alone decides which row is checked.
        radio->setAutoExclusive(false);
        // clicked comes from user input and not from setChecked(), so follow() can update the rows
        // without picking a status again. The option is captured by copy because the handler
        // outlives the loop.
        connect(radio, &QRadioButton::clicked, this, [model, option] { model->pickStatus(option); });
        status->addWidget(radio);
        m_options.push_back(radio);
    }
    fields->addWidget(m_statusField);
    fields->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The button bar of the dialog: "Cancel" and the tick.
    if (inDialog) {
        auto *buttons = new QWidget(this);
        buttons->setObjectName(QStringLiteral("newAssetButtons"));
        widgets::markRole(buttons, widgets::ThemeRole::ButtonBar);
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(16, 8, 16, 8);
        // On a wide device the stretch comes first and pushes both buttons to the right. Otherwise
        // it sits between them, with Cancel at the left edge and the tick at the right. The width
        // is read once, so a later resize keeps the arrangement.
        const bool wide = widgets::deviceWidth().value() == widgets::DeviceWidth::Wide;
        if (wide)
            row->addStretch(1);
        m_cancel = new widgets::SecondaryButton(
            QStringLiteral("Cancel"), [this] { commands::CommandDependencies::current().closeNavigation(this); }, buttons);
        m_cancel->setObjectName(QStringLiteral("newAssetCancel"));
        row->addWidget(m_cancel);
        if (!wide)
            row->addStretch(1);
        m_barTick = new NewAssetTickButton(*m_model, true, buttons);
        row->addWidget(m_barTick);
        column->addWidget(buttons);
    }

    // The direct call after connecting applies the model's starting state, since no signal has
    // arrived yet.
    connect(m_model.get(), &commands::NewAssetFormModel::changed, this, &NewAssetForm::follow);
    follow();
}

// The model is closed here while it and the child widgets still exist: members are destroyed after
// this body, and QWidget deletes its children later still.
NewAssetForm::~NewAssetForm()
{
    m_model->close();
}

// Stacks a caption over the input and returns the frame without a parent, so the caller must add
// it to a layout. The layout gives the frame ownership of the input, and the cover is handed back
// for follow() to show and hide.
QWidget *NewAssetForm::field(const QString &caption, QWidget *input, QWidget **cover)
{
    auto *frame = new QWidget;
    frame->setAutoFillBackground(true);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    grid->addWidget(new widgets::FormFieldItemLabel(caption, {}, frame), 0, 0);
    grid->addWidget(input, 1, 0);
    // While the command is sent a transparent layer takes every tap on the input.
    *cover = new QWidget(frame);
    (*cover)->setObjectName(QStringLiteral("busyCover"));
    (*cover)->setFixedHeight(30);
    (*cover)->setAttribute(Qt::WA_NoSystemBackground);
    // Shares the input's grid cell, so the two overlap; raising it puts it in front.
    grid->addWidget(*cover, 1, 0, Qt::AlignTop);
    (*cover)->raise();
    (*cover)->hide();
    return frame;
}

// The colour shows because each field was created with autoFillBackground on; without that the
// palette's Window colour would not be painted.
void NewAssetForm::mark(QWidget *field, bool marked)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Window, marked ? widgets::MiravoltTheme::of(this).highlightedListItemColor()
                                              : QColor(Qt::transparent));
    field->setPalette(palette);
    field->setProperty("marked", marked);
}

// Rewrites everything from the model on each change instead of tracking what changed, so a new
// piece of model state needs its line here.
void NewAssetForm::follow()
{
    const commands::NewAssetFormModel &model = *m_model;
    const bool busy = model.hasActiveJob();
    m_parent->setEnabled(!busy);
    m_type->setEnabled(!busy);
    m_parentCover->setVisible(busy);
    m_typeCover->setVisible(busy);
    m_type->setValue(model.assetTypeValue());
    m_parent->setValue(model.assetValue());
    m_statusField->setVisible(model.valuationFlag());
    for (QRadioButton *option : m_options) {
        // The row's text was made from the option string, so it converts back to the same value. A
        // status matching no row leaves them all unchecked.
        option->setChecked(option->text().toStdString() == model.selectedAssetStatus());
        option->setEnabled(!busy);
    }
    mark(m_parentField, model.parentMarked());
    mark(m_typeField, model.typeMarked());
    mark(m_statusField, model.statusMarked());
    const bool check = model.isCheckVisible();
    if (m_barTick)
        m_barTick->setVisible(check);
    if (m_appBarTick)
        m_appBarTick->setVisible(check);
}

NewAssetTickButton *NewAssetForm::tickButton() const
{
    NewAssetTickButton *tick = m_barTick ? m_barTick : m_appBarTick;
    // isHidden() reflects the choice made in follow() even before the form is on screen, when
    // isVisible() would still be false.
    return tick && !tick->isHidden() ? tick : nullptr;
}

// Takes a copy of the current dependencies, replaces one entry and installs the result, so the
// other entries stay as they were.
void installNewAssetForm()
{
    commands::CommandDependencies dependencies = commands::CommandDependencies::current();
    dependencies.newAssetForm = [](QObject *context, commands::FormState form, commands::SendFunction send,
                                   commands::CommandPageDialog dialog) -> QCoro::Task<void> {
        // With no widget around the context there is no navigator to look up, so the command ends
        // without opening a form.
        QWidget *widget = widgetAroundForm(context);
        if (!widget)
            co_return;
        widgets::Navigator *navigator = widgets::Navigator::of(widget);
        auto *view = new NewAssetForm(std::move(form), std::move(send), context, true, navigator);
        const QSize screen = widget->window()->size();
        // The fractions apply to the window's size, reduced by a tenth: a window 1000 wide with a
        // fraction of 0.5 gives a minimum of 450. If just one fraction is set, the other side's
        // minimum is 0.
        if (dialog.widthFraction > 0 || dialog.heightFraction > 0)
            view->setMinimumSize(int(screen.width() * dialog.widthFraction * 0.9),
                                 int(screen.height() * dialog.heightFraction * 0.9));
        // Waiting here keeps the caller's task unfinished until the dialog is closed. The view is
        // not touched afterwards.
        meta::Completion<> closed = navigator->push(view, {.dialog = true, .barrierDismissible = dialog.barrierDismissible});
        co_await closed;
    };
    commands::CommandDependencies::install(std::move(dependencies));
}

} // namespace actions

#include "moc_new_asset_form.cpp"
