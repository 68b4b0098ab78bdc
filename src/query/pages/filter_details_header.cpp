/*
 * Builds the details card of one filter and writes what the user enters into the shared
 * ViewEditorController. The constructor fills the fields from controller->filter; after the frame
 * it hands the texts back trimmed and only then listens for typing, so the filling does not count
 * as an edit. Attribute sets and the category take another path: the controller's setter, the
 * page's callback, then the header's own record and controller->filter. Picking a category and
 * fetching its name are coroutines that can outlast the header, so they reach it through a
 * QPointer. Controls that do not apply to the filter are not created and their pointers stay null.
 */
#include "query/pages/filter_details_header.h"

#include "lists/multiple_selection_controller.h"
#include "meta/keys/object_key.h"
#include "meta/runtime/async.h"
#include "query/filter_builder_rules.h"
#include "query/pages/pages_dependencies.h"
#include "query/pages/view_field_panels.h"
#include "record/header_service.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace query {

namespace {

// Used both for the field's maximum length and for the counter, so the two agree. Qt counts UTF-16
// units here, so a character outside the basic plane, such as an emoji, takes two.
constexpr int nameLimit = 80;

// "<Empty>" (-1) and a filter without set (0) are the same choice: no set.
bool sameSet(std::int32_t a, std::int32_t b)
{
    // Comparing -1 with 0 gives 0 == 0, so nothing changed; comparing 7 with -1 gives 7 == 0,
    // which is a change.
    return std::max(a, 0) == std::max(b, 0);
}

// "Pumps" gives "5/80".
QString counterText(const QString &text)
{
    return QString::number(text.size()) + u'/' + QString::number(nameLimit);
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Opens the category picker on a press of the read-only field.
class PressFilter final : public QObject {
public:
    PressFilter(std::function<void()> onPress, QObject *parent) : QObject(parent), m_onPress(std::move(onPress)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Acts on the release of whichever mouse button was pressed. Returning false below lets
        // the line edit handle the event as well.
        if (event->type() == QEvent::MouseButtonRelease)
            m_onPress();
        return false;
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

// Needs a live controller, which is read without a check while the card is built. Which optional
// controls exist is decided once, here; a different choice needs a new header, which the page
// makes when it rebuilds its body.
FilterDetailsHeader::FilterDetailsHeader(ViewEditorController *controller, std::string routeOwner,
                                         std::function<void()> onChanged,
                                         lists::MultipleSelectionController *selection, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_routeOwner(std::move(routeOwner)), m_onChanged(std::move(onChanged))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *card = new QFrame(this);
    card->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(card);
    auto *column = new QVBoxLayout(card);

    m_toggle = new QToolButton(card);
    m_toggle->setObjectName(QStringLiteral("viewDetailsToggle"));
    m_toggle->setText(QStringLiteral("View Details"));
    m_toggle->setCheckable(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont bold = m_toggle->font();
    bold.setWeight(QFont::DemiBold);
    m_toggle->setFont(bold);
    m_toggle->setAutoRaise(true);
    column->addWidget(m_toggle);

    m_content = new QWidget(card);
    column->addWidget(m_content);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    const bool readOnly = controller->readOnly();

    content->addWidget(fieldLabel(QStringLiteral("Name"), m_content));
    auto *nameRow = new QHBoxLayout;
    m_name = new QLineEdit(m_content);
    m_name->setObjectName(QStringLiteral("filterName"));
    m_name->setMaxLength(nameLimit);
    m_name->setReadOnly(readOnly);
    m_counter = new QLabel(m_content);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_counter);
    content->addLayout(nameRow);

    content->addWidget(fieldLabel(QStringLiteral("Description"), m_content));
    m_description = new QPlainTextEdit(m_content);
    m_description->setObjectName(QStringLiteral("filterDescription"));
    m_description->setReadOnly(readOnly);
    // Room for three lines of text and 14 pixels around them: a line spacing of 16 gives 62
    // pixels.
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 3 + 14);
    content->addWidget(m_description);

    if (shouldShowAssetAttributes(*controller)) {
        m_assetAttributes = new AttributesDropdown(
            controller, attributeSetContext(miravolt_api::ObjectType_Asset), QStringLiteral("Attribute Set (Asset)"),
            [this](const miravolt_api::AttributeSet &set) { chooseAssetSet(set); }, m_content);
        content->addWidget(m_assetAttributes);
    }
    if (shouldShowInspectionsAttributes(*controller)) {
        m_inspectionAttributes = new AttributesDropdown(
            controller, attributeSetContext(miravolt_api::ObjectType_AssetInspection),
            QStringLiteral("Attribute Set (Asset Inspection)"),
            [this](const miravolt_api::AttributeSet &set) { chooseInspectionSet(set); }, m_content);
        content->addWidget(m_inspectionAttributes);
    }
    if (isActionViewSelected(*controller)) {
        content->addWidget(fieldLabel(QStringLiteral("Category"), m_content));
        m_category = new QLineEdit(m_content);
        m_category->setObjectName(QStringLiteral("filterCategory"));
        m_category->setReadOnly(true);
        m_category->setPlaceholderText(QStringLiteral("Tap to select"));
        // The filter object belongs to the field and goes with it. QCoro tasks start when they are
        // called, so the picker runs although the returned task is dropped.
        m_category->installEventFilter(new PressFilter([this] { pickCategory(); }, m_category));
        content->addWidget(m_category);
    }

    auto *ownerRow = new QHBoxLayout;
    ownerRow->addWidget(fieldLabel(QStringLiteral("Owner: "), m_content));
    m_owner = new QLabel(QString::fromStdString(shownOwner(*controller, m_routeOwner)), m_content);
    m_owner->setObjectName(QStringLiteral("filterOwner"));
    ownerRow->addWidget(m_owner);
    ownerRow->addStretch(1);
    if (showsUseFieldNames(*controller)) {
        m_useFieldNames = new QCheckBox(QStringLiteral("Use field names in SQL"), m_content);
        m_useFieldNames->setChecked(controller->useFieldNames());
        // clicked is not sent by setChecked, so the corrections inside this handler do not call it
        // again.
        connect(m_useFieldNames, &QCheckBox::clicked, this, [this] {
            if (!m_controller)
                return;
            // The box has already flipped when this runs, so for a read-only filter it is put back
            // to the controller's value.
            if (m_controller->readOnly()) {
                m_useFieldNames->setChecked(m_controller->useFieldNames());
                return;
            }
            m_controller->toggleUseViewFieldNames();
            // Shows what the controller holds after the toggle, not what the click did to the box.
            m_useFieldNames->setChecked(m_controller->useFieldNames());
        });
        ownerRow->addWidget(m_useFieldNames);
    }
    content->addLayout(ownerRow);

    // The toggle is set before its signal is connected, so the arrow and the visibility are set by
    // hand for the first state.
    const bool open = filterDetailsStartOpen(*controller);
    m_toggle->setChecked(open);
    m_toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(open);
    connect(m_toggle, &QToolButton::toggled, this, [this](bool on) {
        m_toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(on);
    });

    // The filter's texts as loaded.
    m_name->setText(QString::fromStdString(controller->filter.filtername()));
    m_description->setPlainText(QString::fromStdString(controller->filter.description()));
    m_counter->setText(counterText(m_name->text()));
    // The starting texts are read back from the widgets, not from the filter, so that later
    // comparisons are like with like. A stored name of 95 characters is cut to 80 by the field;
    // compared with the stored one, it would look edited from the start.
    m_initialName = m_name->text();
    m_initialDescription = m_description->toPlainText();
    m_selectedAssetSet = controller->filter.attributeid();
    m_selectedInspectionSet = controller->filter.stdinspectionattributeid();
    // An id of 0 or -1 means no category, so there is no name to fetch.
    if (controller->filter.categoryid() > 0)
        setCategoryData(controller->filter.categoryid());

    // The page may replace its selection before the frame ends, so the callback holds it weakly.
    QPointer<lists::MultipleSelectionController> shownSelection(selection);
    meta::afterFrame(this, [this, shownSelection] {
        if (!m_controller)
            return;
        // The filter's type and SQL go back as they are, while the texts go trimmed: a name stored
        // with a trailing blank loses it in the controller, though the field still shows it.
        FilterUpdate update;
        update.filterName = m_name->text().trimmed().toStdString();
        update.description = m_description->toPlainText().trimmed().toStdString();
        update.system = false;
        update.owner = ownerToStore(*m_controller, m_routeOwner);
        update.filterType = m_controller->filter.filtertype();
        update.sql = m_controller->filter.sql();
        m_controller->updateFilter(update);
        // Connected after the update above. The controller receives the trimmed text, but
        // onTextChange compares the text as it stands in the field.
        connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_counter->setText(counterText(text));
            if (m_controller)
                m_controller->updateFilter({.filterName = text.trimmed().toStdString()});
            onTextChange();
        });
        connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
            if (m_controller)
                m_controller->updateFilter({.description = m_description->toPlainText().trimmed().toStdString()});
            onTextChange();
        });
        // Given last, so the selection receives the filter after the trimmed texts and the owner
        // have been handed to the controller.
        if (shownSelection)
            shownSelection->setFilter(m_controller->filter);
    });
}

bool FilterDetailsHeader::detailsOpen() const
{
    return m_toggle->isChecked();
}

// Sets the edited mark but does not take it back: typing the old name again leaves the filter
// marked. The mark goes when the page saves or makes a new controller.
void FilterDetailsHeader::onTextChange()
{
    if (!m_controller)
        return;
    if (textChangeMarksEdited(m_controller->isFilterEdited(), m_name->text(), m_description->toPlainText(),
                              m_initialName, m_initialDescription))
        m_controller->setFilterEdited(true);
}

// The key is known at once and is stored for the picker; the name needs a fetch, so the field
// shows its placeholder until the answer comes. A failed fetch is logged and leaves the text
// alone.
void FilterDetailsHeader::setCategoryData(std::int32_t id)
{
    m_selectedCategoryKey = meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.id = id});
    QPointer<FilterDetailsHeader> self(this);
    // The lambda object is gone at the end of this statement, while the coroutine may still be
    // waiting. Parameters are copied into the coroutine's frame and survive; captures would not.
    [](QPointer<FilterDetailsHeader> self, std::int32_t id) -> QCoro::Task<void> {
        try {
            const std::optional<miravolt_api::ObjectHeader> header =
                co_await record::fetchHeader(miravolt_api::ObjectType_ActionCategory, id);
            if (self && header && self->m_category)
                self->m_category->setText(QString::fromStdString(header->objectname()));
        } catch (const std::exception &error) {
            qDebug().noquote() << "Error fetching hierarchy nodes: " + QString::fromUtf8(error.what());
        }
    }(self, id);
}

// The lambda captures nothing, so it converts to the plain function pointer that chooseSet takes.
// The same holds for the inspection set below.
void FilterDetailsHeader::chooseAssetSet(const miravolt_api::AttributeSet &set)
{
    chooseSet(set, m_selectedAssetSet, &ViewEditorController::setAssetAttributeID,
              [](miravolt_api::Filter &filter, std::int32_t id) { filter.set_attributeid(id); });
}

void FilterDetailsHeader::chooseInspectionSet(const miravolt_api::AttributeSet &set)
{
    chooseSet(set, m_selectedInspectionSet, &ViewEditorController::setInspectionAttributeID,
              [](miravolt_api::Filter &filter, std::int32_t id) { filter.set_stdinspectionattributeid(id); });
}

// Shared by both attribute sets: selected is a reference to the member that remembers the choice,
// setId is the controller's setter and store writes the matching filter field. With 0 selected,
// choosing -1 ends at sameSet and marks nothing as edited. Choosing 7 passes 7 to the setter, lets
// the page redraw, then records 7 in selected and in the filter.
void FilterDetailsHeader::chooseSet(const miravolt_api::AttributeSet &set, std::int32_t &selected,
                                    void (ViewEditorController::*setId)(std::int32_t),
                                    void (*store)(miravolt_api::Filter &filter, std::int32_t id))
{
    if (!m_controller || sameSet(set.attributeid(), selected))
        return;
    (m_controller.data()->*setId)(set.attributeid());
    if (m_onChanged)
        m_onChanged();
    selected = set.attributeid();
    // The callback runs the page's code in between, so the controller is checked again before its
    // filter is written.
    if (m_controller)
        store(m_controller->filter, set.attributeid());
}

// Waits twice, for the picker and then for the chosen category's name, and checks after each wait
// that the header still exists. No choice at all leaves everything as it was.
QCoro::Task<void> FilterDetailsHeader::pickCategory()
{
    QPointer<FilterDetailsHeader> self(this);
    const miravolt_api::ObjectKey root = meta::objectKeyFor(miravolt_api::ObjectType_ActionCategory, {.stringValue = "/"});
    // A copy in the coroutine's frame, so a change of the member while the picker is open does not
    // reach it.
    const miravolt_api::ObjectKey selected = m_selectedCategoryKey;
    const std::optional<miravolt_api::ObjectKey> chosen =
        co_await PagesDependencies::current().pickNode(root, selected, QStringLiteral("Category"));
    if (!self || !self->m_controller || !chosen)
        co_return;
    // A key of no object type is the picker's "Clear".
    if (chosen->objecttype() == miravolt_api::ObjectType_None) {
        self->resetActionCategoryDropdown();
        co_return;
    }
    // Choosing the current category again must not mark the filter as edited, so it ends here
    // without a fetch.
    if (chosen->int32value() == self->m_controller->selectedCategoryID())
        co_return;
    std::optional<miravolt_api::ObjectHeader> header =
        co_await record::fetchHeader(miravolt_api::ObjectType_ActionCategory, chosen->int32value());
    if (!self)
        co_return;
    // Without a fetched header the choice still counts: a header holding just the key carries the
    // id on, and the field is left with an empty name.
    if (!header) {
        header.emplace();
        *header->mutable_objectkey() = *chosen;
    }
    self->setActionCategorySelected(*header);
}

// Keeps the order of chooseSet: setter, callback, own key and text, then the filter. The key is
// kept so that the next pickCategory opens with this category selected.
void FilterDetailsHeader::setActionCategorySelected(const miravolt_api::ObjectHeader &header)
{
    if (!m_controller)
        return;
    const std::int32_t id = header.objectkey().int32value();
    m_controller->setSelectedCategoryID(id);
    if (m_onChanged)
        m_onChanged();
    m_selectedCategoryKey = header.objectkey();
    if (m_category)
        m_category->setText(QString::fromStdString(header.objectname()));
    if (m_controller)
        m_controller->filter.set_categoryid(id);
}

// Clearing stores -1, not 0, both in the controller and in the filter. The emptied field shows its
// placeholder again, and a filter loaded with -1 skips the name fetch in the constructor.
void FilterDetailsHeader::resetActionCategoryDropdown()
{
    if (!m_controller)
        return;
    m_controller->setSelectedCategoryID(-1);
    if (m_onChanged)
        m_onChanged();
    m_selectedCategoryKey.Clear();
    if (m_category)
        m_category->clear();
    if (m_controller)
        m_controller->filter.set_categoryid(-1);
}

} // namespace query

#include "moc_filter_details_header.cpp"
