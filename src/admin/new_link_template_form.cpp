/*
 * Builds the link template editor and keeps it in step with a LinkTemplateFormState. Control runs
 * in a circle: typing, a chosen object type or record and a pressed button go to the state, its
 * changed signal calls stateChanged(), and that brings title, buttons, inputs, the widgets beside
 * the labels and the veil up to date. Widgets are rebuilt only when what they show differs, so an
 * input being edited is left alone. Selectors, link launching and button presses run as detached
 * coroutines and hold the form through a QPointer, since it may be destroyed while they wait.
 */
#include "admin/new_link_template_form.h"

#include "admin/link_template_page_parts.h"

#include "form/compact_form_field_item.h"
#include "form/text_field_cell.h"
#include "lists/list_item_tile.h"
#include "lists/object_list_selector.h"
#include "lists/object_selector.h"
#include "meta/results/err.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "platform/url_launcher.h"
#include "query/context_query.h"
#include "shell/start_up.h"
#include "widgets/appbars/view_scaffold.h"
#include "widgets/buttons/legacy_buttons.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/display/form_field_label.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/notifications/notification_scope.h"
#include "widgets/observable_values.h"
#include "widgets/theme/miravolt_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace admin {

namespace {

using Field = NewCustomHyperlinkTemplateForm::Field;

// A code point of the Material icon font; it gives the dot only together with IconFont::Material,
// as ExpressionStatusIcon passes it.
constexpr char32_t fiberManualRecordGlyph = 0xe061;
// The theme's small headline size; the tick is 1.1 times as large.
constexpr double headlineSmall = 24;
constexpr int statusDotSize = 16;

// Link leaves the switch by break and takes the return below it, so the function ends in a return
// for whatever value comes in. The other switches over Field and the colours follow the same
// pattern.
QString fieldLabel(Field field)
{
    switch (field) {
    case Field::Name:
        return QStringLiteral("Template Name *");
    case Field::ObjectType:
        return QStringLiteral("Object Type *");
    case Field::TestRecord:
        return QStringLiteral("Test expressions against record");
    case Field::Available:
        return QStringLiteral("Display link on object form if...");
    case Field::Enabled:
        return QStringLiteral("Enable link on object form if...");
    case Field::Title:
        return QStringLiteral("Link Title (with double quotes) *");
    case Field::Link:
        break;
    }
    return QStringLiteral("Link (with double quotes) *");
}

// Maps a field to the template text it edits. An empty result marks the two fields that are chosen
// in a selector, and makeInput() uses exactly that to decide between a typed and a read-only
// input.
std::optional<LinkTemplateText> textOf(Field field)
{
    switch (field) {
    case Field::Name:
        return LinkTemplateText::Name;
    case Field::Available:
        return LinkTemplateText::IsAvailableExpression;
    case Field::Enabled:
        return LinkTemplateText::IsEnabledExpression;
    case Field::Title:
        return LinkTemplateText::TitleExpression;
    case Field::Link:
        return LinkTemplateText::LinkExpression;
    case Field::ObjectType:
    case Field::TestRecord:
        break;
    }
    return std::nullopt;
}

// Only the object type and test record hints depend on the working definition. A hint is fixed
// when its input is made, which is why stateChanged() rebuilds those two rows when the object type
// is set or cleared.
QString hintOf(Field field, const LinkTemplate &working)
{
    switch (field) {
    case Field::Name:
        return QStringLiteral("Enter a Definition Name");
    case Field::ObjectType:
        return objectTypeFieldHint(working);
    case Field::TestRecord:
        return testRecordFieldHint(working);
    case Field::Available:
        return QStringLiteral("Enter your Available Expression");
    case Field::Enabled:
        return QStringLiteral("Enter your Enable Expression");
    case Field::Title:
        return QStringLiteral("Enter your Link Title Expression");
    case Field::Link:
        break;
    }
    return QStringLiteral("Enter your Link Value Expression");
}

// Used both for the first text of a new input and for the comparison in stateChanged(), so an
// input made from the current state already agrees with it and is not written again.
QString shownTextOf(Field field, const LinkTemplateFormState &state)
{
    if (field == Field::ObjectType)
        return objectTypeFieldText(state.linkDefinition());
    if (field == Field::TestRecord)
        return testRecordFieldText(state.testRecord());
    // The dereference needs a field that has a text: the two for which textOf() is empty have
    // returned above. A new chosen field must be handled there as well.
    return linkTemplateText(state.linkDefinition(), *textOf(field));
}

// The evaluated title or link: a box 300 wide, the text right-aligned and cut with an
// ellipsis, the whole text as tooltip; a tap on a link opens it.
class EvaluatedTextBox final : public QLabel {
public:
    // An empty onTap makes a plain text, as for the evaluated title: no hand cursor, and releases
    // of the mouse do nothing.
    EvaluatedTextBox(const QString &text, QColor colour, std::function<void()> onTap, QWidget *parent)
        : QLabel(parent), m_full(text), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("evaluatedText"));
        setFixedWidth(evaluatedTextWidth);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setToolTip(text);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, colour);
        setPalette(palette);
        // Measured once, with the font the label has at this moment. A new text gets a new box
        // from refreshBeside(), so nothing here has to cut again.
        setText(fontMetrics().elidedText(text, Qt::ElideRight, evaluatedTextWidth));
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the box cancels the tap, as with a button. The base handler still runs
        // after onTap, which needs this object to exist; refreshBeside() therefore drops a box
        // with deleteLater() and not with delete.
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QString m_full;
    std::function<void()> m_onTap;
};

} // namespace

// The values are ARGB with a leading alpha of FF, so the dots are opaque. Orange is also the
// result for a value outside the enumeration.
QColor expressionStatusColor(ExpressionStatusColour colour)
{
    switch (colour) {
    case ExpressionStatusColour::Red:
        return QColor::fromRgba(0xFFF44336);
    case ExpressionStatusColour::Green:
        return QColor::fromRgba(0xFF4CAF50);
    case ExpressionStatusColour::Orange:
        break;
    }
    return QColor::fromRgba(0xFFFF9800);
}

ExpressionStatusIcon::ExpressionStatusIcon(QString message, QColor color, QWidget *parent)
    : QWidget(parent), m_message(std::move(message)), m_color(color)
{
    setObjectName(QStringLiteral("ExpressionStatusIcon"));
    setToolTip(m_message);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new widgets::GlyphIcon({widgets::IconFont::Material, fiberManualRecordGlyph}, statusDotSize, m_color, this));
}

// m_types is read once and m_tiles gets one tile per type in the same order, so index i means the
// same type in both. follow() relies on this, so a skipped or reordered tile would mark the wrong
// entry.
ObjectTypeList::ObjectTypeList(std::shared_ptr<ObjectTypeSelection> selection, QWidget *parent)
    : QWidget(parent), m_selection(std::move(selection)), m_types(linkTemplateObjectTypes())
{
    setObjectName(QStringLiteral("ObjectTypeList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const miravolt_api::ObjectType type : m_types) {
        lists::ListItemTileContent tile;
        tile.title = objectTypeDisplayName(type);
        tile.selected = m_selection->isSelected(type);
        auto *entry = new lists::ListItemTile(
            tile, [this, type] { tapped(type); }, nullptr, {}, content);
        entry->setObjectName(QStringLiteral("objectTypeEntry_") + tile.title);
        entry->setFixedHeight(entryHeight());
        column->addWidget(entry);
        m_tiles.push_back(entry);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Subscribed last, when the tiles exist, because an event leads to follow(), which indexes
    // m_tiles up to the size of m_types.
    m_subscription = m_selection->subscribe([this](const ObjectTypeSelection::Event &) { follow(); });
}

ObjectTypeList::~ObjectTypeList()
{
    // The selection is shared with the form and can outlive this list. Its callback holds a bare
    // this, so without unsubscribing the next event would call into a destroyed widget.
    m_selection->unsubscribe(m_subscription);
}

// A setting without a value counts as off. The height is read while the entries are built, so a
// change of the setting shows only in a list opened afterwards.
int ObjectTypeList::entryHeight()
{
    return meta::getSetting(&meta::enableDesktopLayout).value_or(false) ? 37 : 56;
}

void ObjectTypeList::tapped(miravolt_api::ObjectType type)
{
    if (m_selection->isSelected(type))
        m_selection->deselect(type);
    else
        m_selection->select(type);
    // follow() copies the selection's present marks to the tiles, so it does no harm if the
    // subscription has already run it for the same tap.
    follow();
}

void ObjectTypeList::follow()
{
    for (std::size_t i = 0; i < m_types.size(); ++i)
        m_tiles[i]->setSelected(m_selection->isSelected(m_types[i]));
}

// The look is decided here once and not followed afterwards. onPressed is moved into whichever
// button is built, and m_tick stays null in the brand look, which setBusy() and tick() have to
// allow for.
TickButton::TickButton(std::function<void()> onPressed, QString label, bool busy, QWidget *parent)
    : QWidget(parent), m_label(std::move(label)), m_busy(busy)
{
    setObjectName(QStringLiteral("TickButton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (widgets::newBrandThemeActive().value()) {
        layout->setContentsMargins(5, 0, 5, 0);
        auto *text = new widgets::BuildButton(QStringLiteral("Save"), std::move(onPressed), QString(), this);
        text->setToolTip(m_label);
        m_button = text;
    } else {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(m_label);
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(4, 4, 4, 4);
        // 24 * 1.1 is 26.4, cut to 26. The button is then at least 36 by 36, which leaves room for
        // the tick and its margins of 4 on both sides (34).
        const int size = int(headlineSmall * 1.1);
        m_tick = new widgets::MiravoltTick(busy ? widgets::MiravoltTickStatus::Busy : widgets::MiravoltTickStatus::None,
                                           widgets::MiravoltTheme::of(parent).newAppbarTextColor(), size, button);
        // The tick lies over the button, so mouse events have to pass through it for the
        // QToolButton beneath to be clicked.
        m_tick->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(m_tick);
        button->setMinimumSize(size + 10, size + 10);
        connect(button, &QToolButton::clicked, this, [onPressed = std::move(onPressed)] {
            if (onPressed)
                onPressed();
        });
        m_button = button;
    }
    m_button->setObjectName(QStringLiteral("tickButton"));
    layout->addWidget(m_button);
}

// In the brand look there is no tick to turn, so only the flag returned by busy() changes. The
// button itself is not disabled here; a locked form is shown by the veil.
void TickButton::setBusy(bool busy)
{
    m_busy = busy;
    if (m_tick)
        m_tick->setStatus(busy ? widgets::MiravoltTickStatus::Busy : widgets::MiravoltTickStatus::None);
}

// The order matters: title, action row, field layout, rows and veil must all exist before
// stateChanged() runs at the end, because it writes to each of them without a null check.
NewCustomHyperlinkTemplateForm::NewCustomHyperlinkTemplateForm(std::optional<LinkTemplate> row, QWidget *parent)
    : QWidget(parent), m_state(new LinkTemplateFormState(std::move(row), this)),
      m_typeSelection(std::make_shared<ObjectTypeSelection>(false))
{
    setObjectName(QStringLiteral("NewCustomHyperlinkTemplateForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_title = linkTemplateAppBarTitle(m_state->title());
    m_actions = new QWidget;
    m_actions->setObjectName(QStringLiteral("linkTemplateActions"));
    m_actionRow = new QHBoxLayout(m_actions);
    m_actionRow->setContentsMargins(0, 0, 0, 0);
    m_actionRow->setSpacing(4);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("linkTemplateFormBody"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("linkTemplateFields"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    m_fields = new QVBoxLayout(content);
    m_fields->setContentsMargins(12, 12, 12, 12);
    m_fields->setSpacing(8);
    // Set before the rows are built and before the first stateChanged(). Left at false for a
    // template that already has a type, it would make that call build the object type and test
    // record rows a second time.
    m_typeSet = m_state->linkDefinition().has_objecttype();
    for (int f = int(Field::Name); f <= int(Field::Link); ++f)
        buildRow(Field(f));
    // The stretch comes after the seven rows and stays last, since a rebuilt row replaces its
    // predecessor in place.
    m_fields->addStretch(1);
    scroll->setWidget(content);
    bodyLayout->addWidget(scroll);
    // Created after the scroll area in the same parent; Qt stacks later siblings on top, so the
    // veil can lie over the fields. It is outside the layout and so takes no room from them.
    m_veil = new LinkTemplateVeil(m_body);

    const widgets::MiravoltTheme theme = widgets::MiravoltTheme::of(parent);
    // Copied to a local so that the scaffold's closure captures the one widget and not the form.
    QWidget *actions = m_actions;
    auto *scaffold = new widgets::ViewScaffold({.title = m_title,
                                                .actions = [actions](QWidget *) { return QList<QWidget *>{actions}; },
                                                .appBarColor = theme.newAppbarBackgroundColor(),
                                                .body = m_body},
                                               this);
    layout->addWidget(scaffold);
    connect(m_state, &LinkTemplateFormState::changed, this, &NewCustomHyperlinkTemplateForm::stateChanged);
    // The signal reports later changes only. This call does the first fill: the action buttons and
    // the widgets beside the labels are made nowhere else.
    stateChanged();
}

NewCustomHyperlinkTemplateForm::~NewCustomHyperlinkTemplateForm()
{
    // An ObjectTypeList in an open selector shares ownership of the selection, so dropping the
    // form's pointer need not destroy it. dispose() is called here whether or not another owner
    // remains.
    m_typeSelection->dispose();
}

// Makes the input in one of two kinds. A field with a template text is typed and sends each change
// to the state; the other two are read-only and open a selector on a tap. The callbacks guard the
// form with a QPointer.
form::BuildTextFieldCell *NewCustomHyperlinkTemplateForm::makeInput(Field field)
{
    const LinkTemplate &working = m_state->linkDefinition();
    form::TextFieldCellOptions options;
    options.hintText = hintOf(field, working);
    options.useTabularFigure = true;
    // The limit is for the four expressions: the name has a text but is exempt, and the chosen
    // fields have none to limit.
    if (field != Field::Name && textOf(field))
        options.maxLength = expressionLengthLimit;
    std::function<void()> onTap;
    form::TextFieldCellModel::ChangeCallback onChanged;
    QPointer<NewCustomHyperlinkTemplateForm> self(this);
    if (const std::optional<LinkTemplateText> text = textOf(field)) {
        onChanged = [self, text = *text](const QString &value, const form::TextFieldCellModel::Setter &) {
            if (self)
                self->m_state->setText(text, value);
        };
    } else {
        // The object type and the test record are chosen, not typed.
        options.isReadOnly = true;
        // Lock and read-only state are asked at the time of the tap, not when the input is made,
        // so a tap during a running action is ignored even on an input built before it.
        onTap = [self, field] {
            if (!self || self->m_state->isFormLock())
                return;
            if (field == Field::ObjectType)
                shell::runDetached(self->selectObjectType());
            else if (!testRecordFieldReadOnly(self->m_state->linkDefinition()))
                shell::runDetached(self->selectTestRecord());
        };
    }
    auto *cell = new form::BuildTextFieldCell(form::KeyboardType::Multiline, std::move(onChanged), std::move(onTap),
                                              shownTextOf(field, *m_state), std::move(options));
    cell->setObjectName(QStringLiteral("linkTemplateInput%1").arg(int(field)));
    return cell;
}

// Builds a row, or builds it anew in place if the field already has one. The new input takes its
// text from the state; the place beside the label starts empty and is filled by the next
// refreshBeside().
void NewCustomHyperlinkTemplateForm::buildRow(Field field)
{
    // Fields are numbered from 1, so slot 0 of the eight stays unused and Link takes slot 7.
    Row &row = m_rows[std::size_t(field)];
    auto *label = new QWidget;
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(8);
    labelRow->addWidget(new widgets::FormFieldItemLabel(fieldLabel(field), {}, label));
    row.beside = new QHBoxLayout;
    row.beside->setContentsMargins(0, 0, 0, 0);
    labelRow->addLayout(row.beside);
    labelRow->addStretch(1);
    // On a rebuild the old widget beside the label belongs to the old item and goes with it.
    // Pointer and key must both be cleared, or refreshBeside() would take the unchanged key for a
    // widget still in place.
    row.besideWidget = nullptr;
    row.besideKey.clear();
    row.input = makeInput(field);
    form::CompactFormFieldItem::Flags flags;
    flags.readOnly = field == Field::TestRecord && testRecordFieldReadOnly(m_state->linkDefinition());
    auto *item = new form::CompactFormFieldItem(label, row.input, flags);
    item->setObjectName(QStringLiteral("linkTemplateField%1").arg(int(field)));
    // Layout positions count from 0: Name (1) goes to 0 and Link (7) to 6. This holds only while
    // the rows are first built in the order of the enumeration.
    const int at = int(field) - 1;
    if (row.item) {
        m_fields->replaceWidget(row.item, item);
        row.item->deleteLater();
    } else {
        m_fields->insertWidget(at, item);
    }
    row.item = item;
}

// Each button lives inside the scope that built it, so it is looked up there and not stored; a
// scope without a button is passed over. The order is that of the state's actions.
std::vector<TickButton *> NewCustomHyperlinkTemplateForm::actionButtons() const
{
    std::vector<TickButton *> buttons;
    for (const auto &[action, scope] : m_actionScopes)
        if (auto *button = scope->findChild<TickButton *>())
            buttons.push_back(button);
    return buttons;
}

// Null when the action is not among those shown at present, so callers have to check.
TickButton *NewCustomHyperlinkTemplateForm::actionButton(LinkTemplateAction action) const
{
    for (const auto &[shown, scope] : m_actionScopes)
        if (shown == action)
            return scope->findChild<TickButton *>();
    return nullptr;
}

form::BuildTextFieldCell *NewCustomHyperlinkTemplateForm::input(Field field) const
{
    return m_rows[std::size_t(field)].input;
}

QWidget *NewCustomHyperlinkTemplateForm::besideLabel(Field field) const
{
    return m_rows[std::size_t(field)].besideWidget;
}

// Brings the whole form in line with the state. Rows are rebuilt before the loop, so that the loop
// fills the new inputs and labels and not the ones about to go.
void NewCustomHyperlinkTemplateForm::stateChanged()
{
    m_title->setText(m_state->title());
    refreshActions();
    const bool typeSet = m_state->linkDefinition().has_objecttype();
    if (typeSet != m_typeSet) {
        // The hints and the test record's read-only state follow the object type.
        m_typeSet = typeSet;
        buildRow(Field::ObjectType);
        buildRow(Field::TestRecord);
    }
    for (int f = int(Field::Name); f <= int(Field::Link); ++f) {
        Row &row = m_rows[std::size_t(f)];
        const QString text = shownTextOf(Field(f), *m_state);
        // Typing reaches the state and comes back here through changed. The text is then equal and
        // the input is left untouched; only a text changed from elsewhere is written into it.
        if (row.input->textController().text() != text)
            row.input->setInitialText(text);
        refreshBeside(Field(f));
    }
    m_veil->setUp(m_state->isFormLock());
}

void NewCustomHyperlinkTemplateForm::refreshActions()
{
    const std::vector<LinkTemplateAction> actions = m_state->actions();
    // Sizes are compared first, and the loop stops at the first difference, so m_actionScopes[i]
    // is read only when both lists are equally long. Two buttons shown against three wanted means
    // a rebuild without any comparison of entries.
    bool same = actions.size() == m_actionScopes.size();
    for (std::size_t i = 0; same && i < actions.size(); ++i)
        same = m_actionScopes[i].first == actions[i];
    if (!same) {
        for (const auto &[action, scope] : m_actionScopes) {
            // Deletion waits for the event loop; hiding at once keeps old and new buttons from
            // standing side by side until then.
            scope->hide();
            // A button may be removed by its own press.
            scope->deleteLater();
        }
        m_actionScopes.clear();
        QPointer<NewCustomHyperlinkTemplateForm> self(this);
        for (const LinkTemplateAction action : actions) {
            const bool busy = m_state->isFormLock();
            auto *scope =
                new widgets::NotificationScope({.builder = [self, action, busy](QWidget *parent) -> QWidget * {
                                                   // Handed on to pressed() as the place to show an
                                                   // error. It is a QPointer because the scope may be
                                                   // replaced while the action is still running.
                                                   QPointer<QWidget> scopeWidget(parent);
                                                   return new TickButton(
                                                       [self, action, scopeWidget] {
                                                           if (self)
                                                               self->pressed(action, scopeWidget);
                                                       },
                                                       linkTemplateActionLabel(action), busy, parent);
                                               }},
                                               m_actions);
            scope->setObjectName(QStringLiteral("actionScope_") + linkTemplateActionLabel(action));
            m_actionRow->addWidget(scope);
            m_actionScopes.emplace_back(action, scope);
        }
    }
    // Runs for kept buttons as well: a lock that starts or ends without changing the set of
    // actions builds nothing, so the busy value captured above would go stale.
    for (TickButton *button : actionButtons())
        button->setBusy(m_state->isFormLock());
}

// Describes what should stand beside the label as a key and a maker, and replaces the widget only
// if the key has changed. Whatever affects the look must therefore be part of the key.
void NewCustomHyperlinkTemplateForm::refreshBeside(Field field)
{
    Row &row = m_rows[std::size_t(field)];
    const std::optional<LinkEvaluation> &evaluation = m_state->evaluation();
    QString key;
    std::function<QWidget *()> make;
    const auto dot = [](const ExpressionStatus &status) {
        return [status]() -> QWidget * {
            return new ExpressionStatusIcon(status.message, expressionStatusColor(status.colour));
        };
    };
    switch (field) {
    case Field::Name: {
        const QString id = evaluatedIdText(evaluation);
        key = QStringLiteral("id:") + id;
        make = [id]() -> QWidget * {
            auto *label = new QLabel(id);
            label->setObjectName(QStringLiteral("evaluatedId"));
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF9E9E9E));
            label->setPalette(palette);
            return label;
        };
        break;
    }
    case Field::Available:
    case Field::Enabled: {
        // Without an evaluation key and maker stay empty, which removes a dot left from an earlier
        // one.
        if (!evaluation)
            break;
        const ExpressionStatus status = evaluatedExpressionStatus(
            *evaluation, field == Field::Available ? availableExpressionName : enableExpressionName);
        // Both colour and message are in the key, so a change of either gives a new dot. The
        // prefix keeps a dot apart from a plain text with the same wording.
        key = QStringLiteral("dot:%1:").arg(int(status.colour)) + status.message;
        make = dot(status);
        break;
    }
    case Field::Title:
    case Field::Link: {
        const bool link = field == Field::Link;
        const EvaluatedTextStatus status =
            evaluatedTextStatus(evaluation, link ? linkExpressionName : titleExpressionName);
        if (status.error) {
            key = QStringLiteral("dot:%1:").arg(int(status.error->colour)) + status.error->message;
            make = dot(*status.error);
            break;
        }
        key = QStringLiteral("text:") + status.text;
        QPointer<NewCustomHyperlinkTemplateForm> self(this);
        const QColor colour = link ? QColor::fromRgba(0xFF448AFF) : QColor(Qt::black);
        std::function<void()> onTap;
        // The closure carries no address: launchEvaluatedLink() reads the evaluation when the tap
        // comes.
        if (link)
            onTap = [self] {
                if (self)
                    shell::runDetached(self->launchEvaluatedLink());
            };
        make = [text = status.text, colour, onTap]() -> QWidget * {
            return new EvaluatedTextBox(text, colour, onTap, nullptr);
        };
        break;
    }
    case Field::ObjectType:
    case Field::TestRecord:
        break;
    }
    // Nothing to do if the key is the same and the widget is there, or none is wanted. A stored
    // "text:abc" against an empty key goes on, removes the box and makes nothing; a freshly built
    // row has an empty key, so a wanted widget is always made.
    if (key == row.besideKey && (row.besideWidget || !make))
        return;
    row.besideKey = key;
    if (row.besideWidget) {
        row.besideWidget->hide();
        row.besideWidget->deleteLater();
        row.besideWidget = nullptr;
    }
    if (make) {
        row.besideWidget = make();
        row.beside->addWidget(row.besideWidget);
    }
}

// The failure callback can run long after the press and so holds only QPointers. With both the
// button's scope and the form gone there is nowhere to show the failure, and it is dropped.
void NewCustomHyperlinkTemplateForm::pressed(LinkTemplateAction action, QPointer<QWidget> scope)
{
    QPointer<NewCustomHyperlinkTemplateForm> self(this);
    shell::runDetached(m_state->press(action, [self, scope](meta::FailurePtr failure) {
        // The pressed button's scope, or the form when that button has gone meanwhile.
        QWidget *context = scope ? scope.data() : self.data();
        if (context)
            showLinkTemplateError(context, std::move(failure));
    }));
}

// Opens the selector and passes the chosen type to the state. m_typeSelection lives as long as the
// form, so the mark survives from one opening to the next, while the list is built anew for the
// selector.
QCoro::Task<void> NewCustomHyperlinkTemplateForm::selectObjectType()
{
    QPointer<NewCustomHyperlinkTemplateForm> self(this);
    lists::ObjectSelectorOptions options;
    options.title = QStringLiteral("Select an object type");
    // Never an empty choice: the action reads "Select".
    options.selectionIsEmpty = [](const QVariant &) { return false; };
    // Weak, so that closures kept by the selector do not prolong the selection's life beyond the
    // form; the builder then gives an empty widget.
    std::weak_ptr<ObjectTypeSelection> weak = m_typeSelection;
    options.buildList = [weak](std::function<void(QVariant)> select, QWidget *parent) -> QWidget * {
        const std::shared_ptr<ObjectTypeSelection> selection = weak.lock();
        if (!selection)
            return new QWidget(parent);
        auto *list = new ObjectTypeList(selection, parent);
        // Passes the first selected type to the selector as an int. An event without items gives
        // an invalid QVariant, which the check after the wait treats as no choice.
        const int subscription = selection->subscribe([select](const ObjectTypeSelection::Event &event) {
            if (event.kind != ObjectTypeSelection::Event::Kind::ItemsSelected)
                return;
            select(event.items.empty() ? QVariant() : QVariant(int(event.items.front())));
        });
        // The selection outlives the list, so the subscription has to end with it. Otherwise every
        // opening would leave another subscriber behind, calling the select function of a selector
        // already closed.
        QObject::connect(list, &QObject::destroyed, [weak, subscription] {
            if (const std::shared_ptr<ObjectTypeSelection> held = weak.lock())
                held->unsubscribe(subscription);
        });
        // The type still marked from the last time is the current choice.
        if (!selection->selection().empty())
            select(QVariant(int(selection->selection().front())));
        return list;
    };
    QCoro::Task<lists::SelectorResult> selecting = lists::showObjectSelector(this, std::move(options));
    const lists::SelectorResult result = co_await std::move(selecting);
    if (!self)
        co_return;
    // Closing without a choice leaves the type as it was. The test is for a valid QVariant and not
    // for a nonzero number, so a type numbered 0 would still count as chosen.
    if (const auto *made = lists::selectionMade(result); made && made->value.isValid())
        m_state->chooseObjectType(miravolt_api::ObjectType(made->value.toInt()));
}

QCoro::Task<void> NewCustomHyperlinkTemplateForm::selectTestRecord()
{
    // This reference into the state is used only up to the start of the selector; after the wait
    // the form may be gone and the reference with it.
    const LinkTemplate &working = m_state->linkDefinition();
    // The record selector needs a type to query for, so without one nothing opens and no error is
    // shown.
    if (!working.has_objecttype())
        co_return;
    QPointer<NewCustomHyperlinkTemplateForm> self(this);
    QCoro::Task<lists::SelectionResult<miravolt_api::ObjectKey>> selecting =
        lists::showObjectListSelector(this, query::ContextQuery::forObjectType(working.objecttype()));
    const lists::SelectionResult<miravolt_api::ObjectKey> result = co_await std::move(selecting);
    if (!self)
        co_return;
    if (const auto *made = lists::selectionMade(result))
        m_state->chooseTestRecord(made->value);
}

QCoro::Task<void> NewCustomHyperlinkTemplateForm::launchEvaluatedLink()
{
    QPointer<NewCustomHyperlinkTemplateForm> self(this);
    // Copied before the waits, so the error below names the link that was tapped even if a new
    // evaluation has arrived meanwhile.
    const QString link = evaluatedTextStatus(m_state->evaluation(), linkExpressionName).text;
    const std::optional<QUrl> url = launchableLinkUrl(link);
    bool launched = false;
    if (url) {
        platform::UrlLauncher &launcher = platform::urlLauncher();
        const bool can = co_await launcher.canLaunch(*url);
        // launch() is awaited only after canLaunch() has agreed. An address that gives no URL, one
        // the platform cannot open and a failed launch all leave launched false and share the one
        // error dialog.
        launched = can && co_await launcher.launch(*url);
    }
    // The form is checked again because it is the parent of the dialog and may have been closed
    // while the launcher was answering.
    if (!self || launched)
        co_return;
    showLinkTemplateError(this, std::make_shared<const meta::Err>(meta::ErrStatusCode::invalid_argument,
                                                                  linkNotLaunchedMessage(link).toStdString()));
}

} // namespace admin

#include "moc_new_link_template_form.cpp"
