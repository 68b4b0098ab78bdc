// The inputs of master actions and of their completion.
#include "custom_fields/master_action_inputs.h"

#include "custom_fields/master_action_rules.h"
#include "custom_fields/record_input_factories.h"
#include "custom_fields/rule_reading.h"

#include "form/boolean_inputs.h"
#include "form/display_fields.h"
#include "form/hierarchy_inputs.h"
#include "form/object_inputs.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/records/field_state.h"
#include "meta/records/record.h"
#include "meta/log/console.h"
#include "meta/settings/settings_store.h"
#include "meta/settings/system_preference.h"
#include "query/named_queries.h"
#include "record/header_service.h"
#include "shell/models/routes.h"
#include "shell/start_up.h"
#include "widgets/display/clock_animation.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace custom_fields {

using namespace miravolt_api;

// Pairs an input id with the attribute it serves, as the two functions below do; hasInputBuilder
// is set in all three, because each id has a widget in place of a plain editor.
Configuration stdMasterActionValueInput()
{
    return {.id = "std_master_action_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "StdMasterActionID")}};
}

Configuration selectionMethodValueInput()
{
    return {.id = "selection_method_value",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_Action, "MasterActionAssetID")}};
}

// The attribute is a dotted path into the command's completion options, not a property of a stored
// object, so it is registered under ObjectType_None, while the two above use ObjectType_Action.
Configuration actionMasterCompletionInput()
{
    return {.id = "master_Action_completion",
        .hasInputBuilder = true,
        .attributes = {attribute(ObjectType_None, "Command.CompletionOptions.MarkAsCompleted")}};
}

StdMasterActionInput::StdMasterActionInput(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("StdMasterActionInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form::ObjectInput::Options options;
    options.contextQuery = query::stdMasterActionContextQuery();
    // The value and the tile's initial state come from the same two functions that follow() calls,
    // so the first display and later refreshes obey one rule.
    options.value = shownStandardMasterAction(fieldState);
    options.adhocTile = form::AdhocTileRequest{.title = QStringLiteral("<none>"),
                                               .key = record::adHocObjectKey(),
                                               .initiallySelected = showsAdhocMasterAction(fieldState)};
    m_input = new form::ObjectInput(fieldState, std::move(options), this);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    // After the object input's own listener: the shown key and the tile follow the field.
    m_listener = m_fieldState.addListener([this] { follow(); });
    // The listener reports later changes only, so the current state of the field is applied once
    // by hand.
    follow();
}

// The listener captures this, and the field state is only referenced, not owned, so it must be
// removed before the widget goes. A negative handle means there is nothing to remove.
StdMasterActionInput::~StdMasterActionInput()
{
    if (m_listener >= 0)
        m_fieldState.removeListener(m_listener);
}

void StdMasterActionInput::follow()
{
    m_input->input()->setValue(shownStandardMasterAction(m_fieldState));
    m_input->input()->setAdhocTileSelected(showsAdhocMasterAction(m_fieldState));
}

// Builds one tile per option, with the optional detail widget directly below it. m_details and
// m_fades receive one entry per option, null where there is no detail, so index i means the same
// option in all three vectors. The callback may be empty.
AnimatedRadioGroup::AnimatedRadioGroup(std::vector<Option> options, int groupValue, std::function<void(int)> onChanged,
                                       QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged)), m_value(groupValue)
{
    setObjectName(QStringLiteral("AnimatedRadioGroup"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const Option &option = m_options[i];
        auto *tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("RadioTile"));
        tile->setProperty("optionValue", option.value);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(8, 0, 8, 0);
        auto *radio = new QRadioButton(option.title, tile);
        radio->setObjectName(QStringLiteral("RadioTileButton"));
        // Each radio is the child of its own tile, so Qt's exclusivity among siblings could not
        // link them. setGroupValue() does the unchecking instead.
        radio->setAutoExclusive(false);
        radio->setChecked(option.value == m_value);
        // clicked comes from user action and not from setChecked(), so setGroupValue() can update
        // the radios without calling m_onChanged again.
        connect(radio, &QRadioButton::clicked, this, [this, value = option.value] {
            if (m_onChanged)
                m_onChanged(value);
        });
        row->addWidget(radio, 1);
        if (option.onView) {
            auto *menuButton = new QToolButton(tile);
            menuButton->setObjectName(QStringLiteral("RadioTileMenu"));
            menuButton->setAutoRaise(true);
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("more_vert")), 18,
                                                           palette().color(QPalette::WindowText))));
            auto *menu = new QMenu(menuButton);
            QAction *view = menu->addAction(QStringLiteral("View"));
            view->setData(QStringLiteral("view"));
            connect(view, &QAction::triggered, this, [onView = option.onView] { onView(); });
            menuButton->setMenu(menu);
            row->addWidget(menuButton);
        }
        column->addWidget(tile);

        QWidget *detail = nullptr;
        widgets::ClockAnimation *fadeAnimation = nullptr;
        if (option.detail) {
            // The effect, the animation and the layout are all owned by the detail widget and are
            // destroyed with it.
            detail = new QWidget(this);
            detail->setObjectName(QStringLiteral("RadioTileDetail"));
            auto *holder = new QVBoxLayout(detail);
            holder->setContentsMargins(60, 0, 0, 8);
            holder->addWidget(option.detail(detail));
            auto *effect = new QGraphicsOpacityEffect(detail);
            detail->setGraphicsEffect(effect);
            fadeAnimation = new widgets::ClockAnimation(detail);
            // The animation jumps to its start before valueChanged is connected, so the opacity is
            // copied to the effect by hand. The selected option starts at 1.0 and the others at
            // 0.0, with no fade on first display.
            fadeAnimation->jumpTo(option.value == m_value ? 1.0 : 0.0);
            effect->setOpacity(fadeAnimation->value());
            connect(fadeAnimation, &widgets::ClockAnimation::valueChanged, effect, &QGraphicsOpacityEffect::setOpacity);
            // Runs at the end of fades in both directions. Only one that ended at 0.0 hides the
            // detail, which therefore keeps its place in the layout until it has faded out.
            connect(fadeAnimation, &widgets::ClockAnimation::finished, detail, [detail, fadeAnimation] {
                if (fadeAnimation->value() <= 0.0)
                    detail->hide();
            });
            detail->setVisible(option.value == m_value);
            column->addWidget(detail);
        }
        // Pushed even when null, to keep the indexes aligned with m_options.
        m_details.push_back(detail);
        m_fades.push_back(fadeAnimation);
    }
}

// Returns null both for an index out of range and for an option that has no detail.
QWidget *AnimatedRadioGroup::detail(int index) const
{
    return index >= 0 && std::size_t(index) < m_details.size() ? m_details[std::size_t(index)] : nullptr;
}

// Expects an index into m_options, as the loop in setGroupValue() supplies. Options without a
// detail have nothing to fade and are skipped.
void AnimatedRadioGroup::fade(int index, bool in)
{
    QWidget *shown = detail(index);
    widgets::ClockAnimation *animation = m_fades[std::size_t(index)];
    if (!shown || !animation)
        return;
    // A hidden widget would fade in unseen, so it is shown first. For a fade out, the finished
    // handler does the hiding.
    if (in)
        shown->show();
    animation->animateTo(in ? 1.0 : 0.0, meta::Duration(fadeMilliseconds), QEasingCurve::InOutQuad);
}

// Moves the choice without reporting it through the callback. Going from value 1 to value 2 fades
// out the detail of option 1 and fades in that of option 2; a value that no option has leaves
// every radio unchecked and only fades out the old detail.
void AnimatedRadioGroup::setGroupValue(int value)
{
    const int previous = m_value;
    m_value = value;
    const QList<QWidget *> tiles = findChildren<QWidget *>(QStringLiteral("RadioTile"));
    // The radios are set even when the value is unchanged: they are not auto-exclusive, so a click
    // on the current option unchecks it, and this checks it again.
    for (QWidget *tile : tiles)
        if (auto *radio = tile->findChild<QRadioButton *>(QStringLiteral("RadioTileButton")))
            radio->setChecked(tile->property("optionValue").toInt() == value);
    if (previous == value)
        return;
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == previous)
            fade(int(i), false);
        if (m_options[i].value == value)
            fade(int(i), true);
    }
}

namespace {

ObjectKey assetKey(int id) { return meta::objectKeyFor(ObjectType_Asset, {.id = id}); }

QWidget *assetCard(int id, const QString &emptyText, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("SelectionMethodAssetCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(new form::ObjectDisplayField(assetKey(id), emptyText, card));
    return card;
}

// The default ViewObject of the view. The route is started detached, so the menu action returns
// without waiting for it.
void showAsset(QWidget *context, int assetId)
{
    shell::runDetached(shell::Routes::showObject(
        context, std::nullopt, meta::RecordKey(meta::RecordType::Object, assetKey(assetId), std::nullopt, std::nullopt, "")));
}

// Read once while the view is being constructed; a later change of the preference does not reach
// the state already made with it.
std::optional<std::int32_t> defaultMasterActionAsset()
{
    return meta::getSetting(&meta::SystemPreference::masterActionAsset);
}

} // namespace

// Supplies what the running client uses: the selected action ids from the record key, the
// preferred asset, the server loader and showAsset. The other constructor accepts substitutes for
// these.
SelectionMethodView::SelectionMethodView(meta::FieldState &fieldState, QWidget *parent)
    : SelectionMethodView(fieldState,
                          new SelectionMethodViewState(fieldState, selectedActionIds(fieldState.record().recordKey()),
                                                       defaultMasterActionAsset(), serverCommonParentLoader()),
                          showAsset, parent)
{
}

SelectionMethodView::SelectionMethodView(meta::FieldState &fieldState, SelectionMethodViewState *state,
                                         ViewObject viewObject, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_state(state), m_viewObject(std::move(viewObject))
{
    setObjectName(QStringLiteral("SelectionMethodView"));
    // The view takes ownership of the state passed in, so the caller must not delete it.
    m_state->setParent(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Connected before loadCommonParent() so that no change signalled by the load is missed, even
    // one signalled at once. The rebuild in between shows the options while the load is under way.
    connect(m_state, &SelectionMethodViewState::changed, this, &SelectionMethodView::rebuild);
    rebuild();
    m_state->loadCommonParent();
}

SelectionMethodView::~SelectionMethodView() = default;

// Either moves the selection in the existing group or replaces the whole body. The body is kept
// while the option values and their order, the loading flag and the presence of a failure all stay
// the same; tiles keep the titles and asset ids they were built with until then.
void SelectionMethodView::rebuild()
{
    const std::vector<SelectionMethodOption> options = m_state->options();
    std::vector<int> values;
    for (const SelectionMethodOption &option : options)
        values.push_back(int(option.value));
    const int radio = int(m_state->radioValue());
    // The same options: only the choice moves, and its detail fades.
    if (m_group && values == m_shownValues && m_wasLoading == m_state->loading() &&
        m_hadFailure == m_state->failure().has_value()) {
        m_group->setGroupValue(radio);
        return;
    }
    m_shownValues = values;
    m_wasLoading = m_state->loading();
    m_hadFailure = m_state->failure().has_value();
    // The old group, tiles and cards are children of the body and go with it. m_group is assigned
    // anew below before it is used again.
    delete m_body;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_state->loading()) {
        auto *progress = new widgets::ProgressCircle(15, 2, palette().color(QPalette::PlaceholderText), m_body);
        progress->setObjectName(QStringLiteral("SelectionMethodProgress"));
        column->addWidget(progress, 0, Qt::AlignLeft);
    }
    if (m_state->failure()) {
        // "Common Parent" is not offered; the line says why.
        auto *failure = new QLabel(QStringLiteral("The common parent asset could not be found: %1").arg(*m_state->failure()),
                                   m_body);
        failure->setObjectName(QStringLiteral("SelectionMethodFailure"));
        failure->setWordWrap(true);
        QPalette dimmed = failure->palette();
        dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
        failure->setPalette(dimmed);
        column->addWidget(failure);
    }
    std::vector<AnimatedRadioGroup::Option> tiles;
    for (const SelectionMethodOption &option : options) {
        AnimatedRadioGroup::Option tile{.title = option.title, .value = int(option.value)};
        // An option with an asset id shows that fixed asset and offers "View"; one without an id
        // gets a picker and no menu.
        if (option.assetId) {
            const int id = *option.assetId;
            tile.detail = [id, emptyText = option.emptyText](QWidget *parent) { return assetCard(id, emptyText, parent); };
            // The id is captured by value because the menu can be used long after the local
            // options vector is gone.
            tile.onView = [this, id] {
                if (m_viewObject)
                    m_viewObject(this, id);
            };
        } else {
            // The root key carries only the asset type, with no id. The picker starts from the
            // state's current other asset, so a choice made earlier is shown again after the body
            // is replaced.
            tile.detail = [this](QWidget *parent) -> QWidget * {
                auto *card = new QFrame(parent);
                card->setObjectName(QStringLiteral("SelectionMethodOtherCard"));
                card->setFrameShape(QFrame::StyledPanel);
                auto *row = new QHBoxLayout(card);
                row->setContentsMargins(8, 4, 8, 4);
                ObjectKey root;
                root.set_objecttype(ObjectType_Asset);
                auto *input = new form::SimpleHierarchyInput(
                    [this](const ObjectKey &key) { m_state->chooseOther(key); }, root, m_state->otherAsset(),
                    form::SimpleHierarchyInput::Options{}, card);
                input->setObjectName(QStringLiteral("SelectionMethodOtherInput"));
                row->addWidget(input, 1);
                row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("arrow_drop_down")), 18,
                                                      QColor(), card));
                card->setFocusProxy(input);
                return card;
            };
        }
        tiles.push_back(std::move(tile));
    }
    // A click goes to the state, not straight back to the group. When the state signals changed,
    // rebuild() reads the radio value and passes it to setGroupValue().
    m_group = new AnimatedRadioGroup(std::move(tiles), radio,
                                     [this](int value) { m_state->choose(RadioOptionValue(value)); }, m_body);
    column->addWidget(m_group);
    m_layout->addWidget(m_body);
    // A child created after its parent is already visible starts hidden, so it is shown
    // explicitly; updateGeometry() then tells the outer layout that the size may differ.
    m_body->show();
    updateGeometry();
}

MasterActionCompletionView::MasterActionCompletionView(meta::FieldState &fieldState, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState)
{
    setObjectName(QStringLiteral("MasterActionCompletionView"));
    // The starting point for the comparison in changeMarkAsCompletedValue(), so it is taken from
    // the record before the input can report a change.
    m_last = currentTrue(&fieldState.record(), fieldState.field().name());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *input = new form::BooleanInput(
        fieldState,
        [this](const meta::ValuePtr &value) {
            // A null value, or a payload that is not a bool, counts as false.
            const meta::LooseValue payload = value ? value->loosePayload() : meta::LooseValue();
            const auto *flag = std::get_if<bool>(&payload);
            changeMarkAsCompletedValue(flag && *flag);
        },
        this);
    layout->addWidget(input);
    setFocusProxy(input);
}

// Compares the new flag with the last one seen. With m_last false, ticking gives true and writes
// the whole set of changes from markAsCompletedUpdates(); a second true in a row only drops the
// field's own pending change.
void MasterActionCompletionView::changeMarkAsCompletedValue(bool value)
{
    const bool previous = m_last;
    // Updated before any write, so a call made while performUpdates() runs would compare against
    // the new value. It also moves when no changes can be computed.
    m_last = value;
    const std::string &name = m_fieldState.field().name();
    if (value == previous) {
        // Nothing changed: only the field's own pending change is dropped.
        m_fieldState.performUpdates(meta::ChangeMap{{name, meta::makeNoChange()}});
        return;
    }
    // An empty optional means the changes could not be worked out; that is logged and nothing is
    // written to the field.
    const std::optional<meta::ChangeMap> changes = markAsCompletedUpdates(m_fieldState.record(), name, value);
    if (!changes) {
        meta::consolePrint("Record map is null");
        return;
    }
    m_fieldState.performUpdates(*changes);
}

} // namespace custom_fields

#include "moc_master_action_inputs.cpp"
