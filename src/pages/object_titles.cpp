/*
 * Shows the titles of records, forms and object links, and keeps those bound to a record in step
 * with it. `ObjectTitle` and `FormTitle` subscribe to a `RecordController` when made, work out
 * their display again on each notice and unsubscribe when destroyed, so the controller has to
 * outlive them. `ObjectTitle` also follows the device width, and for a condition history it may
 * have to wait for a code list before its text is known. The two link widgets take their content
 * from the object key at construction and copy the link or the id on request. Wording and choice
 * of mark come from helper functions that the widgets feed.
 */
#include "pages/object_titles.h"

#include "pages/object_links.h"

#include "meta/keys/object_key.h"
#include "meta/records/record_controller.h"
#include "meta/records/record_error_sender.h"
#include "meta/settings/settings_catalogue.h"
#include "meta/settings/settings_store.h"
#include "meta/future/future_value.h"
#include "meta/runtime/provider.h"
#include "record/code_field_service.h"
#include "record/object_summary.h"
#include "widgets/buttons/miravolt_tick.h"
#include "widgets/display/press_gesture.h"
#include "widgets/icons/glyph_icon.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"
#include "widgets/observable_values.h"
#include "widgets/tabs/indicator_icon.h"
#include "widgets/widget_hooks.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace pages {

namespace {

// The list is empty both when there is no state yet and when the state has no lock.
std::vector<std::string> lockStatusesOf(const meta::RecordController &controller)
{
    std::vector<std::string> statuses;
    const meta::RecordStatePtr state = controller.currentState();
    if (!state)
        return statuses;
    if (const std::shared_ptr<const miravolt_api::Lock> lock = state->lock())
        statuses.assign(lock->status().begin(), lock->status().end());
    return statuses;
}

// The inspection date of a condition history, and its inspection type's code.
struct ConditionHistoryParts {
    // Valid and in local time, as `conditionHistoryParts` gives no parts at all without a valid
    // date.
    QDateTime date;
    // None when the field holds no integer. `describeConditionHistory` reads it unchecked once it
    // has a list, so it must be set before that call.
    std::optional<std::int64_t> inspectionType;
};

// Field values are variants, so each is tested for its type. A missing date ends the attempt,
// while a missing type only leaves that part empty.
std::optional<ConditionHistoryParts> conditionHistoryParts(const meta::Record &record)
{
    const meta::LooseValue date = record["Inspection.InspectionDate"];
    const auto *instant = std::get_if<QDateTime>(&date);
    if (!instant || !instant->isValid())
        return std::nullopt;
    ConditionHistoryParts parts{instant->toLocalTime(), std::nullopt};
    const meta::LooseValue type = record["Inspection.InspectionType"];
    if (const auto *code = std::get_if<std::int64_t>(&type))
        parts.inspectionType = *code;
    return parts;
}

// The title once the inspection type's code list is at hand: empty when the list has no
// value, the date alone when no item has the code.
QCoro::Task<void> describeConditionHistory(QPointer<ObjectTitle> title, ConditionHistoryParts parts, int request)
{
    // When no service is found, `listed` stays false and the title becomes empty.
    auto *service = meta::find<record::CodeFieldService>(title.data());
    std::optional<std::string> description;
    bool listed = service != nullptr;
    if (service) {
        const meta::FutureValue<record::CodeListPtr> list = service->loadList(record::CodeListId::named("InspectionType"));
        const meta::FutureValueStatePtr<record::CodeListPtr> state = co_await list.stateWithValue();
        // The widget may have been destroyed during the wait; the guarded pointer is then null.
        if (!title)
            co_return;
        const auto &result = state->result();
        // The order matters: a result, its success, its value, then a non-null list inside the
        // value. Each test makes the next one valid, and all of them cover the dereference in the
        // loop below.
        listed = result && result->isSuccess() && result->value() && *result->value();
        // The loop runs to the end, so if two items share the code, the description of the last
        // one stays.
        if (listed)
            for (const miravolt_api::CodeListItem &item : (*result->value())->items())
                if (item.codeid() == *parts.inspectionType)
                    description = item.description();
    }
    if (title)
        title->showDescribed(request, listed ? conditionHistoryTitle(parts.date, description) : std::string());
}

} // namespace

ObjectTitle::ObjectTitle(meta::RecordController &controller, bool inDialog, QWidget *parent)
    : QLabel(parent), m_controller(controller)
{
    QFont font = this->font();
    // The title is 8 pixels larger than the explorer font: with the setting unset, 14.0 gives 22.
    // Fractions are cut before the addition, so 14.7 gives 22 too.
    font.setPixelSize(static_cast<int>(meta::getSetting(meta::explorerFontSize).value_or(14.0)) + 8);
    setFont(font);
    if (inDialog)
        setStyleSheet(QStringLiteral("color: white;"));
    setObjectName(QStringLiteral("objectTitle"));
    // A notice that still arrives after the widget has gone finds a null pointer and does nothing.
    QPointer<ObjectTitle> self(this);
    m_subscription = m_controller.subscribe([self] {
        if (self)
            self->recompute();
    });
    // The text depends on whether the layout is wide, so a change of width needs a new one even
    // when the record is unchanged.
    connect(&widgets::deviceWidth(), &widgets::DeviceWidthValue::changed, this, &ObjectTitle::recompute);
    // Shows a state the controller already has, without waiting for its next notice.
    recompute();
}

ObjectTitle::~ObjectTitle()
{
    m_controller.unsubscribe(m_subscription);
}

// Gathers the inputs for `objectTitleText`. Without a state the former text stays. For a record
// without fields, or when the layout is not wide, neither the summary nor the condition history's
// title is filled in. A condition history with an inspection type leaves early and gets its text
// through `showDescribed`.
void ObjectTitle::recompute()
{
    const meta::RecordStatePtr state = m_controller.currentState();
    if (!state)
        return;
    const meta::Record &record = state->objectRecord();
    ObjectTitleInputs inputs;
    inputs.type = state->recordKey().objectKey().objecttype();
    inputs.recordHasValues = !record.fields().entries().empty();
    inputs.wide = widgets::deviceWidth().value() == widgets::DeviceWidth::Wide;
    // Outdates a lookup still under way: if request 3 is waiting and a new notice makes this 4,
    // the late `showDescribed(3, ...)` is ignored.
    ++m_request;
    if (inputs.recordHasValues && inputs.wide) {
        if (inputs.type == miravolt_api::ObjectType_ConditionHistory) {
            if (const std::optional<ConditionHistoryParts> parts = conditionHistoryParts(record)) {
                if (parts->inspectionType) {
                    // Not awaited: a QCoro task starts at once and runs on when its handle is
                    // dropped. It therefore gets the parts by value and the title as a guarded
                    // pointer.
                    describeConditionHistory(QPointer<ObjectTitle>(this), *parts, m_request);
                    return;
                }
                // With no type code there is no list to wait for, so the date alone makes the
                // title at once.
                inputs.conditionHistoryTitle = conditionHistoryTitle(parts->date, std::nullopt);
            }
        } else if (const std::optional<record::ObjectSummary> summary = record::ObjectSummary::fromRecordState(record))
            inputs.summaryTitle = summary->title;
    }
    const QString title = QString::fromStdString(objectTitleText(inputs));
    if (title != text())
        setText(title);
    // The hand cursor announces the click that `mouseReleaseEvent` answers under this same
    // condition; the two tests must stay alike.
    const bool failed = state->result() && state->result()->isFailure();
    setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Lookups can end in another order than they began, so only the newest request may set the text;
// otherwise a slow one would overwrite the title of a later state.
void ObjectTitle::showDescribed(int request, const std::string &title)
{
    if (request == m_request && QString::fromStdString(title) != text())
        setText(QString::fromStdString(title));
}

// Reads the state at the time of the click, and sends the error only when its result is a failure.
void ObjectTitle::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    const meta::RecordStatePtr state = m_controller.currentState();
    if (state && state->result() && state->result()->isFailure())
        meta::sendRecordError(state->recordKey(), state->result()->error());
}

// One ellipsis plus the margins is enough width, so a layout can squeeze the title. With QLabel's
// own hint a long text would keep the layout wide; `paintEvent` cuts the text to what is left.
QSize ObjectTitle::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

// Replaces QLabel's drawing: the text is shortened on the right for display only, so `text()`
// still holds the full title that `recompute` compares with.
void ObjectTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}

FormTitle::FormTitle(QString title, meta::RecordController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_text(new QLabel(std::move(title), this)), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(5);
    m_layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = m_text->font();
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    m_layout->addWidget(m_text);
    QPointer<FormTitle> self(this);
    m_subscription = m_controller.subscribe([self] {
        if (self)
            self->refresh();
    });
    auto *press = new widgets::PressGesture(this);
    // The text is made from the statuses of the last refresh; when they yield none, a long press
    // shows nothing.
    connect(press, &widgets::PressGesture::longPressed, this, [this] {
        if (const std::optional<QString> statuses = longPressText())
            widgets::showSnackBar(this, *statuses);
    });
    refresh();
}

FormTitle::~FormTitle()
{
    m_controller.unsubscribe(m_subscription);
}

// The check is 1.3 times the base size, cut to whole pixels: 18 gives 23 and 14 gives 18. It reads
// `m_mark`, so `refresh` has to set that first.
int FormTitle::markSize() const
{
    const int size = meta::getSetting(meta::changeSubTabWithText).value_or(false) ? 18 : 14;
    return m_mark == LockMark::CompletedCheck ? static_cast<int>(size * 1.3) : size;
}

std::optional<QString> FormTitle::longPressText() const
{
    const std::optional<std::string> text = lockStatusText(m_statuses);
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

void FormTitle::refresh()
{
    // Stored before the early return below, as the statuses behind the long-press text can change
    // while the mark stays the same.
    m_statuses = lockStatusesOf(m_controller);
    const LockMark mark = lockMarkFor(m_statuses, m_controller.hasRunningJob());
    // Keeps the present widget when the mark is unchanged, so that a notice does not replace a
    // blinking lock. The widget test still lets a mark be built when none is there yet.
    if (mark == m_mark && (m_markWidget || mark == LockMark::None))
        return;
    m_mark = mark;
    // Deleting the child also takes it out of the layout. The pointer is cleared because the
    // method may return right after, and the next call tests it.
    delete m_markWidget;
    m_markWidget = nullptr;
    if (mark == LockMark::None)
        return;
    m_markWidget = new QWidget(this);
    auto *row = new QHBoxLayout(m_markWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    const int size = markSize();
    // This mark gets two icons: the busy tick here, then the lock from the else branch below.
    if (mark == LockMark::BusyAndLock)
        row->addWidget(new widgets::MiravoltTick(widgets::MiravoltTickStatus::Busy, QColor(Qt::blue), size, m_markWidget));
    if (mark == LockMark::CompletedCheck) {
        row->addWidget(new widgets::GlyphIcon(widgets::materialIcon(QStringLiteral("check")), size, QColor(Qt::red), m_markWidget));
    } else {
        // The lock blinks until the mark goes.
        // Material "lock"; the shared glyph table does not name it.
        const widgets::Glyph lockGlyph{widgets::IconFont::Material, 0xe897};
        auto *lock = new widgets::IndicatorIcon(lockGlyph, QColor(Qt::black), size, m_markWidget);
        lock->setObjectName(QStringLiteral("lockIndicator"));
        row->addWidget(lock);
    }
    // Index 0 puts the mark before the text, which the constructor added first.
    m_layout->insertWidget(0, m_markWidget);
}

ObjectLinkTitle::ObjectLinkTitle(miravolt_api::ObjectKey key, std::optional<std::string> parameters, QWidget *parent)
    : QWidget(parent), m_key(std::move(key)), m_label(new QLabel(QString::fromStdString(objectLinkLabel(m_key)), this))
{
    miravolt_api::ObjectType shown = m_key.objecttype();
    // For a filter, the icon shows the object type named in the parameters; the label and the
    // copied link still use the filter's own key.
    if (shown == miravolt_api::ObjectType_Filter && parameters)
        shown = meta::objectTypeFromName(*parameters);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Qt reports a pixel size of -1 for a font set in points; 14 is then used, which makes the
    // icon 12.6.
    const double size = m_label->font().pixelSize() > 0 ? m_label->font().pixelSize() : 14;
    row->addWidget(new widgets::ObjectTypeIcon(shown, {.size = size * 0.9, .dark = false}, this));
    row->addWidget(m_label);
    auto *press = new widgets::PressGesture(this);
    connect(press, &widgets::PressGesture::longPressed, this, [this] { copyObjectLink(this, m_key); });
}

ObjectLinkActionBarButton::ObjectLinkActionBarButton(miravolt_api::ObjectKey key, QWidget *parent)
    : QWidget(parent), m_key(std::move(key)),
      m_model(linkButtonModel(m_key, meta::getSetting(meta::showObjectIdsInLists).value_or(false)))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const QColor iconColor = widgets::workstationMode().value() ? QColor(Qt::black) : QColor(Qt::white);
    auto *link = new QToolButton(this);
    link->setObjectName(QStringLiteral("objectLinkButton"));
    link->setIcon(QIcon(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("link")), 20, iconColor)));
    link->setCursor(Qt::PointingHandCursor);
    link->setAutoRaise(true);
    // In the menu form the button opens a menu with the link and, if offered, the id. Otherwise
    // the id stands beside the button as selectable text: a tap on it copies the id, and the
    // button copies the link.
    if (m_model.form == LinkButtonModel::Form::Menu) {
        m_menu = new QMenu(this);
        const QIcon copy(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("content_copy")), 18, Qt::black));
        if (m_model.offersIdEntry)
            m_menu->addAction(copy, QStringLiteral("ID ") + QString::fromStdString(m_model.idText), this,
                              &ObjectLinkActionBarButton::copyId);
        m_menu->addAction(copy, QStringLiteral("Object Link"), this, &ObjectLinkActionBarButton::copyLink);
        link->setMenu(m_menu);
        // A press opens the menu at once; `clicked` is connected only in the other form.
        link->setPopupMode(QToolButton::InstantPopup);
    } else {
        m_idLabel = new QLabel(QString::fromStdString(m_model.idText), this);
        m_idLabel->setObjectName(QStringLiteral("objectIdText"));
        m_idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_idLabel->setCursor(Qt::PointingHandCursor);
        QFont font = m_idLabel->font();
        font.setBold(true);
        font.setPointSize(18);
        m_idLabel->setFont(font);
        auto *tap = new widgets::PressGesture(m_idLabel);
        connect(tap, &widgets::PressGesture::tapped, this, &ObjectLinkActionBarButton::copyId);
        connect(link, &QToolButton::clicked, this, &ObjectLinkActionBarButton::copyLink);
        row->addWidget(m_idLabel);
    }
    row->addWidget(link);
}

// Copies `copiedId`, which the model keeps apart from the `idText` on display.
void ObjectLinkActionBarButton::copyId()
{
    copyText(this, QString::fromStdString(m_model.copiedId), QStringLiteral("Copied ID!"));
}

void ObjectLinkActionBarButton::copyLink()
{
    copyObjectLink(this, m_key);
}

} // namespace pages

#include "moc_object_titles.cpp"
