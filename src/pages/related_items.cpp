/*
 * Decides which lists of related items belong to an object and shows them as a column of vertical
 * tabs beside one list. relatedItemSections builds the candidates from the object's type and
 * state, and isSectionConfigured tells whether a form configuration leaves a section in; the first
 * does not call the second, so a caller has to combine them. sameSections compares two results.
 * RelatedItemsView takes the finished sections, makes one RelatedSectionTab for each, and on a tap
 * select marks the tab and has showList replace the list.
 */
#include "pages/related_items.h"

#include "pages/tab_set.h"

#include "lists/object_list_view.h"
#include "widgets/theme/form_group_colors.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace pages {

using miravolt_api::ObjectType;

namespace {

// The object's key becomes the parameter of the named context query. The type is that of the items
// listed, not of the object they relate to; it also picks the tab's colour.
RelatedSection section(std::string title, const char *context, const miravolt_api::ObjectKey &parameter,
                       ObjectType type)
{
    query::ContextQuery::ContextOptions options;
    options.parameterObjectKey = parameter;
    return RelatedSection{std::move(title), query::ContextQuery::forContext(context, std::move(options)), type};
}

bool isActionOrDefect(ObjectType type)
{
    return type == miravolt_api::ObjectType_Action || type == miravolt_api::ObjectType_Defect;
}

bool messageNamed(const google::protobuf::Message *message, std::string_view name)
{
    // Compares the short message name without its package. A null message matches no name, so a
    // true answer also proves the pointer usable.
    return message && message->GetDescriptor()->name() == name;
}

bool excludes(const google::protobuf::Message &message, const std::string &title)
{
    // A configuration without an exclusion list excludes nothing. Titles must match exactly, so
    // renaming a section's title also changes which exclusions hit it.
    const std::vector<std::string> excluded = excludedTabsOf(message).value_or(std::vector<std::string>());
    return std::find(excluded.begin(), excluded.end(), title) != excluded.end();
}

std::string keyText(const std::optional<miravolt_api::ObjectKey> &key)
{
    // Keys are compared through their serialized bytes. A missing key and a key with no field set
    // both give an empty text and so count as equal.
    return key ? key->SerializeAsString() : std::string();
}

} // namespace

bool sameSections(const std::vector<RelatedSection> &a, const std::vector<RelatedSection> &b)
{
    // The form of std::equal with both ends returns false for lists of different length. Order
    // matters too: the same sections in another order are not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RelatedSection &x, const RelatedSection &y) {
        return x.title == y.title && x.objectType == y.objectType && x.query.context() == y.query.context() &&
               keyText(x.query.parameterObjectKey()) == keyText(y.query.parameterObjectKey()) &&
               keyText(x.query.parameterObjectKey2()) == keyText(y.query.parameterObjectKey2());
    });
}

std::vector<RelatedSection> relatedItemSections(const RelatedItemsInputs &inputs)
{
    const miravolt_api::ObjectKey &key = inputs.objectKey;
    // The action type counts only once the controller is loaded; until then a master action is
    // treated like any other and has no "Sub Actions" section.
    const bool master = inputs.type == miravolt_api::ObjectType_Action && inputs.controllerLoaded &&
                        inputs.actionType == masterActionType;
    std::vector<RelatedSection> sections;
    // The order of the pushes is the order of the tabs, and the view opens on the first. A saved
    // master action with the previous action 7 gets Sub Actions, Defects, Requests, Preceding
    // Actions and Succeeding Actions; a new action that is not a master gets Defects and Requests
    // only.
    switch (inputs.type) {
    case miravolt_api::ObjectType_Asset:
        sections.push_back(section("Actions", "ActionsRelatedToAsset", key, miravolt_api::ObjectType_Action));
        sections.push_back(section("Defects", "DefectsRelatedToAsset", key, miravolt_api::ObjectType_Defect));
        break;
    case miravolt_api::ObjectType_Defect:
        sections.push_back(section("Actions", "ActionsRelatedToDefect", key, miravolt_api::ObjectType_Action));
        sections.push_back(
            section("Defect History", "DefectReinspectionHistoriesForDefect", key, miravolt_api::ObjectType_Defect));
        break;
    case miravolt_api::ObjectType_Action: {
        if (master)
            sections.push_back(section("Sub Actions", "SubActions", key, miravolt_api::ObjectType_Action));
        sections.push_back(section("Defects", "DefectsRelatedToAction", key, miravolt_api::ObjectType_Defect));
        sections.push_back(section("Requests", "RequestsRelatedToAction", key, miravolt_api::ObjectType_Request));
        const bool saved = !inputs.isNewObject && inputs.recordLoaded;
        // A previous action id that is missing or 0 means there is none, so the section is left
        // out.
        if (saved && inputs.previousActionId.value_or(0) != 0)
            sections.push_back(section("Preceding Actions", "PrecedingActions", key, miravolt_api::ObjectType_Action));
        if (saved)
            sections.push_back(
                section("Succeeding Actions", "SucceedingActions", key, miravolt_api::ObjectType_Action));
        break;
    }
    case miravolt_api::ObjectType_AssetInspection:
        if (inputs.apiAtLeast("4.3.1"))
            sections.push_back(
                section("Requests", "RequestsRelatedToAssetInspection", key, miravolt_api::ObjectType_Request));
        break;
    default:
        break;
    }
    return sections;
}

bool isSectionConfigured(const RelatedItemsInputs &inputs, const RelatedSection &section)
{
    const google::protobuf::Message *configuration = inputs.formConfiguration.get();
    // From 4.4.3 on a "FormConfig" decides by the section's own title, and no configuration means
    // shown. A configuration of another message type falls through to the older rule below.
    if (inputs.apiAtLeast("4.4.3") && isActionOrDefect(inputs.type)) {
        if (!configuration)
            return true;
        if (messageNamed(configuration, "FormConfig"))
            return !excludes(*configuration, section.title);
    }
    // Under the older rule, sections of other object types, and those on servers before 4.2.9, are
    // always shown.
    if (!inputs.apiAtLeast("4.2.9") || !isActionOrDefect(inputs.type))
        return true;
    if (!messageNamed(configuration, "FormConfigAction"))
        return true;
    // An action configuration names the sub-actions section by its parent "Actions".
    const std::string title = section.title == "Sub Actions" ? "Actions" : section.title;
    return !excludes(*configuration, title);
}

QColor sectionColour(ObjectType type)
{
    switch (type) {
    case miravolt_api::ObjectType_Action:
        return widgets::getColorForObjectType(QStringLiteral("action_view"));
    case miravolt_api::ObjectType_Defect:
        return widgets::getColorForObjectType(QStringLiteral("defect_view"));
    case miravolt_api::ObjectType_Request:
        return widgets::getColorForObjectType(QStringLiteral("request_view"));
    default:
        return QColor::fromRgba(0xFFF5F5F5);
    }
}

int clampSectionIndex(int index, std::size_t count)
{
    // With no sections the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With three sections, 7 becomes 2 and -1 becomes 0.
    if (count == 0)
        return 0;
    return std::clamp(index, 0, static_cast<int>(count) - 1);
}

RelatedSectionTab::RelatedSectionTab(QString title, ObjectType type, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_type(type)
{
    setFixedWidth(tabWidth);
    // The painted title can be cut with an ellipsis, so the tooltip carries it whole.
    setToolTip(m_title);
    setCursor(Qt::PointingHandCursor);
}

void RelatedSectionTab::setSelected(bool selected)
{
    // The selection changes colours and weight only, so a repaint is enough and the layout is left
    // alone.
    m_selected = selected;
    update();
}

QColor RelatedSectionTab::background() const
{
    return m_selected ? sectionColour(m_type) : QColor::fromRgba(0xFFF2F2F2);
}

QColor RelatedSectionTab::textColour() const
{
    return QColor(0, 0, 0, m_selected ? 222 : 138);
}

int RelatedSectionTab::fontWeight() const
{
    return m_selected ? 700 : 400;
}

QSize RelatedSectionTab::sizeHint() const
{
    // The title runs downwards, so its text width sets the height. Painting uses 16 of the 32 as
    // margins; the other 16 give room for the selected tab's bolder, wider letters, as the width
    // here is measured in the widget's own font.
    return {tabWidth, fontMetrics().horizontalAdvance(m_title) + 32};
}

void RelatedSectionTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background());
    const QColor border = QColor::fromRgba(0xFFDDDDDD);
    painter.setPen(border);
    // Background and borders are drawn before the painter is turned, while coordinates are still
    // those of the widget.
    painter.drawLine(0, 0, tabWidth - 1, 0);
    painter.drawLine(0, height() - 1, tabWidth - 1, height() - 1);
    if (hasRightBorder())
        painter.drawLine(tabWidth - 1, 0, tabWidth - 1, height() - 1);

    QFont font = painter.font();
    font.setWeight(static_cast<QFont::Weight>(fontWeight()));
    painter.setFont(font);
    painter.setPen(textColour());
    // Turned a quarter turn clockwise: the title reads from top to bottom.
    painter.translate(tabWidth, 0);
    painter.rotate(90);
    // After the shift and turn, a point (x, y) lands at (tabWidth - y, x). The line's length
    // therefore lies along the tab's height, 8 in from both ends; without the shift the title
    // would fall outside the left edge.
    const QRect line(8, 0, height() - 16, tabWidth);
    const QString text = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, line.width());
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void RelatedSectionTab::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button after dragging off the tab does not count as a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

RelatedItemsView::RelatedItemsView(std::vector<RelatedSection> sections, QWidget *parent)
    : QWidget(parent), m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("relatedItemsView"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("relatedSectionTabs"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(RelatedSectionTab::tabWidth);
    auto *column = new QWidget(scroll);
    auto *tabs = new QVBoxLayout(column);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        auto *tab = new RelatedSectionTab(QString::fromStdString(m_sections[i].title), m_sections[i].objectType, column);
        // Each tab captures its own index by value. Tabs are added in the order of m_sections, so
        // the same index addresses both vectors.
        const int index = static_cast<int>(i);
        connect(tab, &RelatedSectionTab::tapped, this, [this, index] { select(index); });
        tabs->addWidget(tab);
        m_sectionTabs.push_back(tab);
    }
    // The stretch takes up spare height, keeping the tabs together at the top.
    tabs->addStretch(1);
    scroll->setWidget(column);
    m_row->addWidget(scroll);
    // Comes last because it needs the tabs and the row in place. No list exists yet, so this call
    // creates the first one although index 0 may already be the stored selection.
    select(0);
}

void RelatedItemsView::select(int index)
{
    const int next = clampSectionIndex(index, m_sections.size());
    // Tapping the selected tab again keeps the existing list and whatever state it has; a new one
    // is made only for another section or when there is none.
    const bool changed = next != m_selectedIndex || !m_list;
    m_selectedIndex = next;
    for (std::size_t i = 0; i < m_sectionTabs.size(); ++i)
        m_sectionTabs[i]->setSelected(static_cast<int>(i) == m_selectedIndex);
    if (changed)
        showList();
}

void RelatedItemsView::showList()
{
    // The old list goes first, which also takes it out of the row, so two lists never stand side
    // by side. On the first call there is none, and deleting a null pointer does nothing.
    delete m_list.data();
    if (m_sections.empty())
        return;
    // select has clamped the index, so it lies within m_sections once the empty case is ruled out.
    const RelatedSection &chosen = m_sections.at(static_cast<std::size_t>(m_selectedIndex));
    lists::ObjectListViewOptions options;
    options.refreshEnabled = true;
    options.supportsFiltering = false;
    m_list = new lists::ObjectListView(chosen.query, chosen.title, std::move(options), this);
    m_row->addWidget(m_list, 1);
}

} // namespace pages

#include "moc_related_items.cpp"
