/*
 * Builds a flow's form page at run time and keeps it in step with FlowConfigFormModel. The model's
 * init() loads the flow; its fieldsReplaced signal makes showFields build a fresh column of cards,
 * while changed and valueChanged bring the two bar buttons up to date. Edits go the other way: an
 * input's callback calls update(), which sets the value in the model, and the card recolours when
 * valueChanged names its field. The list and the buttons are made inside builder functions, so the
 * page holds them by QPointer and its handlers skip those that are not there.
 */
#include "admin/connect_flow_page.h"

#include "form/boolean_inputs.h"
#include "form/decorated_input_container.h"
#include "form/simple_text_input.h"
#include "form/token_input.h"
#include "lists/refreshable_object_list.h"
#include "lists/refreshable_object_list_loading.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/dialogs/common_dialog.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace admin {

namespace {

constexpr int enableIconSize = 30;
constexpr QRgb unchangedCardColour = 0xFFFFFFFF;
const QColor enableGreen = QColor::fromRgba(0xFF4CAF50);
const QColor disableRed = QColor::fromRgba(0xFFF44336);
const QColor pageBackground = QColor::fromRgba(0xFFF2F2F2);
// The room the workstation dialog's "Close" button takes at the bar's right end.
constexpr int closeButtonSpace = 40;

QColor lookColour(EnableButtonLook::Colour colour, const QWidget *at)
{
    switch (colour) {
    case EnableButtonLook::Colour::Green:
        return enableGreen;
    case EnableButtonLook::Colour::Red:
        return disableRed;
    case EnableButtonLook::Colour::Tertiary:
        break;
    }
    // Tertiary leaves the switch because its colour comes from the theme at the widget, unlike the
    // fixed green and red.
    return widgets::MiravoltTheme::of(at).iconTertiaryColor();
}

// Searches by name and gives null for a name the model does not hold. Callers look the field up
// afresh instead of keeping the pointer, since the model can replace its fields.
const FlowConfigFieldModel *fieldIn(const FlowConfigFormModel &model, const std::string &name)
{
    for (const auto &[fieldName, field] : model.fields())
        if (fieldName == name)
            return &field;
    return nullptr;
}

// The bar's title in the bar's own text colour.
QLabel *flowTitle(const QString &text, const widgets::MiravoltTheme &theme)
{
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("flowTitle"));
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.newAppbarTextColor());
    title->setPalette(palette);
    return title;
}

} // namespace

FlowConfigField::FlowConfigField(std::string name, FlowConfigFormModel &model, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_model(model)
{
    setObjectName(QStringLiteral("FlowConfigField"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const FlowConfigFieldModel *field = fieldIn(m_model, m_name);
    // An unknown name leaves an empty widget with a null card and input. Returning before the
    // connect below also keeps refreshCard, which uses m_card unchecked, from being called.
    if (!field)
        return;
    auto *label = widgets::formCustomFieldLabel(flowFieldLabel(m_name, *field));
    m_input = makeInput(*field);
    m_card = new form::InputFieldCard(label, m_input, unchangedCardColour, this);
    layout->addWidget(m_card);
    // The signal reaches the cards of the other fields too, so each one compares the name.
    // Recolouring here rather than in update() also covers values set in the model by other code.
    connect(&m_model, &FlowConfigFormModel::valueChanged, this, [this](const std::string &changed) {
        if (changed == m_name)
            refreshCard();
    });
    // Needed for the first colour: the value may already differ from the loaded one when the card
    // is built.
    refreshCard();
}

void FlowConfigField::update(nlohmann::ordered_json value)
{
    m_model.setValue(m_name, std::move(value));
}

QWidget *FlowConfigField::makeInput(const FlowConfigFieldModel &field)
{
    QWidget *input = nullptr;
    switch (flowInputKind(field)) {
    case FlowInputKind::Token: {
        // A value that is not a string, such as JSON null, leaves this empty, and the input starts
        // without a token.
        std::optional<QString> token;
        if (field.newValue.is_string())
            token = QString::fromStdString(field.newValue.get<std::string>());
        // A call without a token leaves the field's value as it was. The callback reads m_input,
        // which is assigned after makeInput returns, so it must not run while the TokenInput is
        // still being constructed.
        auto *tokenInput = new form::TokenInput(token, [this](const std::optional<QString> &issued) {
            if (!issued)
                return;
            update(issued->toStdString());
            if (auto *line = static_cast<form::TokenInput *>(m_input)->field())
                line->setPlaceholderText(form::TokenInput::hintFor(issued));
        });
        input = tokenInput;
        break;
    }
    case FlowInputKind::Boolean: {
        // get<bool>() throws on a value that is not a JSON boolean, so flowInputKind has to answer
        // Boolean for booleans alone.
        auto *box = new form::SimpleBooleanInput(field.newValue.get<bool>(), [this](bool checked) {
            update(checked);
            if (auto *shown = qobject_cast<form::SimpleBooleanInput *>(m_input))
                shown->setValue(checked);
        });
        input = box;
        break;
    }
    case FlowInputKind::Text:
        input = new form::SimpleTextInput(
            flowFieldText(field), [this](const QString &text) { update(text.toStdString()); },
            form::TextInputConfiguration{});
        break;
    case FlowInputKind::Number:
        // A text that is no number leaves the last number in place.
        input = new form::SimpleTextInput(
            flowFieldText(field),
            [this](const QString &text) {
                if (std::optional<nlohmann::ordered_json> number = flowNumberFromText(text))
                    update(std::move(*number));
            },
            form::TextInputConfiguration{});
        break;
    case FlowInputKind::ReadOnly: {
        auto *line = new QLineEdit(flowFieldText(field));
        line->setReadOnly(true);
        line->setFrame(false);
        line->setTextMargins(6, 0, 0, 0);
        input = line;
        break;
    }
    }
    // Each kind has to assign input above. A new FlowInputKind without a case would arrive here
    // with a null pointer.
    input->setObjectName(QStringLiteral("flowFieldInput"));
    return input;
}

void FlowConfigField::refreshCard()
{
    const FlowConfigFieldModel *field = fieldIn(m_model, m_name);
    // A field that has meanwhile gone from the model counts as unchanged, so its card falls back
    // to white.
    const bool changed = field && field->hasChanged();
    m_card->setColour(changed ? widgets::MiravoltTheme::of(this).highlightedListItemColor().rgba()
                              : unchangedCardColour);
}

FlowSubmitButton::FlowSubmitButton(QColor colour, QWidget *parent)
    : QAbstractButton(parent), m_tick(new widgets::MiravoltTick(widgets::MiravoltTickStatus::None, colour, 24, this))
{
    setObjectName(QStringLiteral("updateFlowButton"));
    setToolTip(QStringLiteral("Update Flow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(m_tick);
    // The tick lies over the button and would otherwise receive the mouse presses itself; letting
    // them through is what makes clicked fire. The tick is also the visible part, as the button's
    // own paintEvent draws nothing.
    m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FlowSubmitButton::sizeHint() const
{
    // The 24 given to the tick plus the 8 pixel margin on both sides: 8 + 24 + 8 = 40.
    return {40, 40};
}

ConnectFlowPage::ConnectFlowPage(const QString &title, const QString &productId, FlowServices services,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectFlowPage"));
    // The dialog frame holding the page has no background of its own.
    setAutoFillBackground(true);
    // The callbacks below capture this guarded pointer instead of the plain one, because they may
    // be called after the page is destroyed; it is null by then and they do nothing.
    QPointer<ConnectFlowPage> self(this);
    // Failures show on this page, in the error dialog.
    services.showError = [self](meta::FailurePtr failure) {
        if (self)
            shell::runDetached(widgets::showError(self, std::move(failure)));
    };
    m_model = new FlowConfigFormModel(productId, std::move(services), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        // The list's refresh action awaits init(), so it does not complete before the load has.
        // The model must exist before this can run, which is why it is created ahead of the scope.
        auto *list = new lists::RefreshableObjectList(
            [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_model->init();
            },
            parent);
        list->setObjectName(QStringLiteral("flowFieldsList"));
        // Holds the list's place until showFields puts the first set of cards there.
        list->setContent(new lists::RefreshableObjectListLoading(nullptr, {}, list));
        if (self)
            self->m_list = list;
        return list;
    }});

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    // Read once and copied into the actions builder, so a later change of the mode does not alter
    // the bar of a page already open.
    const bool workstation = widgets::workstationMode().value();
    auto *scaffold = new widgets::ViewScaffold(
        {.title = flowTitle(title, theme),
         .actions = [self, workstation](QWidget *context) -> QList<QWidget *> {
             auto *enable = new widgets::IconButton(
                 widgets::Glyph{widgets::IconFont::Material, enableButtonLook(std::nullopt).materialCodePoint}, QColor(),
                 QStringLiteral("Enable Flow"),
                 [self] {
                     if (self)
                         self->m_model->toggleEnabledStatus();
                 },
                 enableIconSize, context);
             enable->setObjectName(QStringLiteral("enableFlowButton"));
             auto *submit = new FlowSubmitButton(workstation ? QColor(Qt::black) : QColor(Qt::white), context);
             // Pressed while an update runs, the model ignores it.
             QObject::connect(submit, &QAbstractButton::clicked, submit, [self] {
                 if (self)
                     shell::runDetached(self->m_model->updateForm());
             });
             if (self) {
                 // Handed to the page so that modelChanged can reach the buttons. If the bar
                 // builds its actions again, the page follows the newer pair.
                 self->m_enable = enable;
                 self->m_submit = submit;
             }
             if (!workstation)
                 return {enable, submit};
             // The dialog's "Close" button sits at the bar's right end.
             auto *closeSpace = new QWidget(context);
             closeSpace->setFixedWidth(closeButtonSpace);
             return {enable, submit, closeSpace};
         },
         .appBarColor = theme.newAppbarBackgroundColor(),
         .body = scope},
        this);
    layout->addWidget(scaffold);
    // The cards stand out from a light grey page.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, pageBackground);
    setPalette(palette);

    // The connections are made before init() is started below, so that signals from the first load
    // find their handlers.
    connect(m_model, &FlowConfigFormModel::changed, this, &ConnectFlowPage::modelChanged);
    // One edit can decide whether "Update Flow" shows, so the bar is updated here as well; the
    // slot simply drops the field name the signal carries.
    connect(m_model, &FlowConfigFormModel::valueChanged, this, &ConnectFlowPage::modelChanged);
    connect(m_model, &FlowConfigFormModel::fieldsReplaced, this, &ConnectFlowPage::showFields);
    // Brings buttons that already exist to the model's starting state without waiting for a first
    // signal.
    modelChanged();
    // The page loads when it starts; the list loads once more when it is first shown.
    shell::runDetached(m_model->init());
}

ConnectFlowPage::~ConnectFlowPage() = default;

// Defined here because turning the QPointer into a plain pointer needs the complete IconButton
// type, which the header only declares. The result is null while there is no button.
widgets::IconButton *ConnectFlowPage::enableButton() const
{
    return m_enable;
}

lists::RefreshableObjectList *ConnectFlowPage::list() const
{
    return m_list;
}

QList<FlowConfigField *> ConnectFlowPage::fields() const
{
    // The list lets go of its old content later; only the current one counts.
    QWidget *content = m_list ? m_list->content() : nullptr;
    // The search is recursive, which it has to be: the cards sit below the scroll area's viewport
    // and the content widget, not directly under the list's content.
    return content ? content->findChildren<FlowConfigField *>() : QList<FlowConfigField *>();
}

void ConnectFlowPage::modelChanged()
{
    // The two buttons are checked separately because either may be missing, before the bar is
    // built or once it is torn down.
    if (m_enable) {
        const EnableButtonLook look = enableButtonLook(m_model->enabled());
        m_enable->setGlyph(widgets::Glyph{widgets::IconFont::Material, look.materialCodePoint});
        m_enable->setIconColor(lookColour(look.colour, this));
        m_enable->setToolTip(look.toolTip);
        m_enable->setEnabled(look.enabled);
    }
    if (m_submit) {
        m_submit->setVisible(m_model->submitVisible());
        m_submit->tick()->setStatus(m_model->busy() ? widgets::MiravoltTickStatus::Busy
                                                    : widgets::MiravoltTickStatus::None);
    }
}

// Builds the whole column anew instead of matching old cards to new fields, so cursor position and
// focus in the earlier inputs are not carried over. Values survive only as far as the model holds
// them.
void ConnectFlowPage::showFields()
{
    if (!m_list)
        return;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("flowFieldsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("flowFieldsContent"));
    // The id selector keeps the background on this widget; a rule without it would cascade to the
    // cards and inputs inside. The placeholder becomes #f2f2f2.
    content->setStyleSheet(QStringLiteral("#flowFieldsContent { background: %1; }").arg(pageBackground.name()));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    // Cards follow the order of the model's fields. Each card receives the name, not the field,
    // and looks its field up in the model again.
    for (const auto &[name, field] : m_model->fields())
        if (!field.isHidden())
            column->addWidget(new FlowConfigField(name, *m_model, content));
    // Takes up spare height so that a few cards stay at the top instead of spreading over the
    // page.
    column->addStretch(1);
    scroll->setWidget(content);
    m_column = column;
    m_list->setContent(scroll);
    // Repeated on each rebuild because the scroll area is a new one every time.
    m_list->followDrags(scroll);
}

} // namespace admin

#include "moc_connect_flow_page.cpp"
