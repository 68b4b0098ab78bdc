/*
 * Builds the panels for choosing a filter's views and fields: lists loaded from the server,
 * collapsible sections, the ordered list of selected fields and an attribute set dropdown. Clicks
 * are passed to the controller, and its changed signal brings the lists and the selected fields
 * panel up to date from its vectors. Each load() coroutine tests a QPointer to its own widget
 * after the await, before it touches members, since the panel can be closed while the request
 * runs. Field lists that load side by side share the controller's viewSelectionPending flag, so
 * that one of them applies the stored selection.
 */
#include "query/pages/view_field_panels.h"

#include "api/knowledge_base_service_client.h"
#include "api/signin/current_api_client.h"
#include "api/view_service_client.h"
#include "meta/runtime/async.h"
#include "query/context_query.h"
#include "query/criterion_canvas_rules.h"
#include "query/pages/criteria_canvas.h"
#include "widgets/buttons/icon_button.h"
#include "widgets/icons/icon_glyphs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace query {

namespace {

// This wrapper and the two after it are not coroutines; they return the client's task. The query
// is captured by value, because the argument is gone once the function has returned.
QCoro::Task<meta::Result<miravolt_api::ViewContext>> listViewFields(miravolt_api::ListViewFieldsQuery query)
{
    return api::currentApiClient().call(
        [query](const api::Api &api) { return api.knowledgeBase().listViewFields(query); });
}

QCoro::Task<meta::Result<miravolt_api::AttributeSetsResult>> listAttributeSets(miravolt_api::ListAttributeSetsQuery query)
{
    return api::currentApiClient().call(
        [query](const api::Api &api) { return api.knowledgeBase().listAttributeSets(query); });
}

QCoro::Task<meta::Result<miravolt_api::ViewFieldsResultSet>> listAvailableViewFields(miravolt_api::FindQuery query)
{
    return api::currentApiClient().call(
        [query](const api::Api &api) { return api.view().listAvailableViewFields(query); });
}

// The fallback covers three cases: no error object, an error without a message, and an empty
// message.
template <typename T>
std::string failureText(const meta::Result<T> &result, const char *fallback)
{
    const std::string message = result.error() ? result.error()->message().value_or(std::string()) : std::string();
    return message.empty() ? std::string(fallback) : message;
}

// Empties the layout from the front until takeAt returns null. A redraw can be started by a click
// on one of these very rows, so widgets are hidden at once and deleted later, while the layout
// items, which nobody else owns after takeAt, are deleted here. Stretches have no widget.
void clearRows(QVBoxLayout *rows)
{
    while (QLayoutItem *old = rows->takeAt(0)) {
        if (QWidget *widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
}

QFont semiBold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

// One field of a section: a check box or the drag handle, and the label. A tap runs the
// click rule; a double tap adds the field's condition to the canvas.
class FieldLine final : public QFrame {
public:
    // The condition is prepared once, when the line is made; a drag and a double tap both use that
    // same item.
    FieldLine(ViewEditorController *controller, const miravolt_api::ViewField &field, bool selectable, QWidget *parent)
        : QFrame(parent), m_controller(controller), m_field(field), m_selectable(selectable),
          m_prepared(prepareFieldCondition(*controller, field))
    {
        setObjectName(QStringLiteral("fieldLine"));
        setToolTip(QString::fromStdString(fieldTooltip(field.contextpath())));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 2, 4, 2);
        if (selectable) {
            m_box = new QCheckBox(this);
            m_box->setChecked(controller->isViewFieldSelected(field));
            // Uses clicked rather than toggled, so setChecked above does not count as a choice by
            // the user.
            connect(m_box, &QCheckBox::clicked, this, [this] { click(); });
            row->addWidget(m_box);
        } else {
            QPointer<FieldLine> self(this);
            row->addWidget(makeDragIcon(
                [self](QWidget *handle, QPoint at) {
                    // The handle may report a drag after the line or the controller has gone, so
                    // both are tested first.
                    if (!self || !self->m_controller)
                        return;
                    self->m_controller->setDraggedFromEditor(false);
                    // The prepared condition is marked as in flight before startItemDrag and
                    // cleared as soon as that call returns.
                    setFieldConditionInFlight(self->m_prepared);
                    startItemDrag(handle, self->m_prepared, self->grab(), at);
                    setFieldConditionInFlight(nullptr);
                },
                this));
        }
        row->addWidget(new QLabel(QString::fromStdString(field.label()), this), 1);
    }

protected:
    // A press on an enabled check box is taken by the box and arrives through its clicked signal
    // instead, so one press does not run click() twice.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            click();
    }
    // The first press of the pair has already run click(). The base handler is not called, because
    // it would pass the event to mousePressEvent and run click() again, undoing or repeating the
    // choice.
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        if (m_controller && !m_controller->readOnly())
            m_controller->addItem(m_prepared);
    }

private:
    void click()
    {
        if (!m_controller || m_controller->readOnly())
            return;
        handleFieldClick(*m_controller, m_field, m_selectable);
    }

    QPointer<ViewEditorController> m_controller;
    miravolt_api::ViewField m_field;
    bool m_selectable;
    CriterionItemPtr m_prepared;
    QCheckBox *m_box = nullptr;
};

// What a list shows of the controller; it is redrawn only when this changes.
QString listSignature(const ViewEditorController &controller, ViewFieldType type)
{
    // For a SELECTED list, a view "A" with field 5 chosen and field 9 not gives "rw|A[5+9-]". An
    // AVAILABLE list adds '*' after a view that is selected and '.' after one that is not. Labels
    // are not part of it, so a changed label alone causes no redraw.
    QString out = controller.readOnly() ? QStringLiteral("ro|") : QStringLiteral("rw|");
    const std::vector<miravolt_api::ViewContext> &views =
        type == ViewFieldType::SELECTED ? controller.selectedViews : controller.availableViews;
    for (const miravolt_api::ViewContext &view : views) {
        out += QString::fromStdString(view.context()) + u'[';
        for (const miravolt_api::ViewField &field : view.viewfields())
            out += QString::number(field.fieldid()) + (controller.isViewFieldSelected(field) ? u'+' : u'-');
        out += u']';
        if (type == ViewFieldType::AVAILABLE)
            out += std::any_of(controller.selectedViews.begin(), controller.selectedViews.end(),
                               [&](const auto &v) { return v.context() == view.context(); })
                       ? u'*'
                       : u'.';
    }
    return out;
}

} // namespace

QString viewFieldTypeText(ViewFieldType type)
{
    // There is no default case, so compilers can warn when an enumerator is added; a value outside
    // the enumerators yields a null string.
    switch (type) {
    case ViewFieldType::DEFAULT: return QStringLiteral("ViewFieldType.DEFAULT");
    case ViewFieldType::AVAILABLE: return QStringLiteral("ViewFieldType.AVAILABLE");
    case ViewFieldType::SELECTED: return QStringLiteral("ViewFieldType.SELECTED");
    }
    return {};
}

ViewFieldListWidgetForQueryFilter::ViewFieldListWidgetForQueryFilter(ViewEditorController *controller,
                                                                     ViewFieldType type, QString title,
                                                                     bool selectable, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_type(type), m_selectable(selectable),
      m_status(new QLabel(QStringLiteral("loading ..."), this)), m_body(new QWidget), m_rows(new QVBoxLayout(m_body))
{
    setObjectName(QStringLiteral("viewFieldList"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    if (!title.trimmed().isEmpty()) {
        auto *heading = new QLabel(title, this);
        heading->setFont(semiBold(heading->font()));
        column->addWidget(heading);
    }
    m_status->setObjectName(QStringLiteral("fieldListStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    column->addWidget(m_status, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::StyledPanel);
    if (type == ViewFieldType::DEFAULT)
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #F4F6F8; }"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    m_rows->addStretch(1);
    // setWidget takes ownership of m_body, which was made without a parent, and puts it under the
    // scroll area's viewport. That is why load() goes up two parents to show the scroll area.
    scroll->setWidget(m_body);
    scroll->hide();
    column->addWidget(scroll, 1);
    connect(controller, &ViewEditorController::changed, this, [this] {
        // Changes that come before the views have loaded are ignored; load() draws the first rows
        // itself.
        if (!m_loaded || !m_controller)
            return;
        // A redraw throws away the sections together with their search text, so it happens only
        // when the listed content differs from what was drawn.
        if (listSignature(*m_controller, m_type) != m_drawn) {
            redraw();
            return;
        }
        // Server date choices may arrive after the views: the field ones follow them, last.
        if (m_type != ViewFieldType::AVAILABLE)
            updateFieldDateChoices(*m_controller);
    });
    // Runs up to its first suspension inside this constructor, so it stays last, when the members
    // it uses are set up.
    load();
}

// isHidden tells whether the label was hidden explicitly, so the text is also reported while the
// window itself is not on screen.
QString ViewFieldListWidgetForQueryFilter::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

// The closing stretch has no widget, and check boxes fail the cast, so both are skipped.
std::vector<FilterableSection *> ViewFieldListWidgetForQueryFilter::sections() const
{
    std::vector<FilterableSection *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *section = qobject_cast<FilterableSection *>(m_rows->itemAt(i)->widget()); section && !section->isHidden())
            out.push_back(section);
    return out;
}

std::vector<QCheckBox *> ViewFieldListWidgetForQueryFilter::viewBoxes() const
{
    std::vector<QCheckBox *> out;
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *box = qobject_cast<QCheckBox *>(m_rows->itemAt(i)->widget()); box && !box->isHidden())
            out.push_back(box);
    return out;
}

QCoro::Task<void> ViewFieldListWidgetForQueryFilter::load()
{
    QPointer<ViewFieldListWidgetForQueryFilter> self(this);
    // Built before the first suspension, while the controller passed to the constructor is still
    // in place.
    const miravolt_api::ListViewFieldsQuery query = m_controller->listViewFieldsQuery(m_type != ViewFieldType::DEFAULT);
    const meta::Result<miravolt_api::ViewContext> fields = co_await listViewFields(query);
    // The order of the tests matters: m_controller is a member and may be read only if this widget
    // still exists.
    if (!self || !m_controller)
        co_return;
    // On failure m_loaded stays false, so the message remains in view and later controller changes
    // are ignored.
    if (!fields.isSuccess() || !fields.value()) {
        m_status->setText(QString::fromStdString(failureText(fields, "Something went wrong")));
        co_return;
    }
    // The first list to load applies the loaded selection and asks for the SQL once.
    QPointer<ViewEditorController> controller(m_controller);
    // Read and cleared with no await in between. When two lists are loading, the one that finishes
    // first sees true and the other sees false, so the SQL is asked for once.
    const bool first = controller->viewSelectionPending;
    controller->viewSelectionPending = false;
    controller->fillAvailableViews(*fields.value(), first);
    // The fill runs code outside this class, so both pointers are tested again before members are
    // used.
    if (!self || !controller)
        co_return;
    m_loaded = true;
    m_status->hide();
    m_body->parentWidget()->parentWidget()->show();
    redraw();
    if (first)
        controller->getSqlForQuery(false);
}

void ViewFieldListWidgetForQueryFilter::redraw()
{
    if (!m_controller)
        return;
    // Recorded before the rows are built, so that a change signalled meanwhile is compared with
    // the state being drawn.
    m_drawn = listSignature(*m_controller, m_type);
    clearRows(m_rows);
    // A copy, so the loop does not depend on the controller's vectors staying unchanged while
    // widgets are built.
    const std::vector<miravolt_api::ViewContext> views =
        m_type == ViewFieldType::SELECTED ? m_controller->selectedViews : m_controller->availableViews;
    for (std::size_t i = 0; i < views.size(); ++i) {
        const miravolt_api::ViewContext &view = views[i];
        if (m_type == ViewFieldType::AVAILABLE) {
            auto *box = new QCheckBox(QString::fromStdString(view.context()), m_body);
            box->setFont(semiBold(box->font()));
            box->setChecked(std::any_of(m_controller->selectedViews.begin(), m_controller->selectedViews.end(),
                                        [&](const auto &v) { return v.context() == view.context(); }));
            box->setEnabled(!m_controller->readOnly());
            // The view is captured by value, since the local vector it comes from ends with this
            // call. The click is passed to handleAvailableViewClick rather than altering the rows
            // here.
            connect(box, &QCheckBox::clicked, this, [this, view] {
                if (m_controller)
                    handleAvailableViewClick(*m_controller, view);
            });
            m_rows->addWidget(box);
            continue;
        }
        // A section's index is its view's place in availableViews.
        int index = int(i);
        // For a selected view at place 0 that is at place 3 in availableViews, the index becomes
        // 3, so its open state stays with the view when the selection shifts. A view not found
        // there keeps its own place.
        for (std::size_t a = 0; a < m_controller->availableViews.size(); ++a)
            if (m_controller->availableViews[a].context() == view.context())
                index = int(a);
        QPointer<ViewFieldListWidgetForQueryFilter> self(this);
        auto *section = new FilterableSection(
            m_controller, index, QString::fromStdString(view.context()), sortedByLabel(view), m_selectable,
            sectionStartsOpen(*m_controller, index, m_expanded),
            [self, index](bool open) {
                if (!self)
                    return;
                // The open state is kept in this list, not in the section, because the redraw that
                // follows replaces the sections and asks sectionStartsOpen again.
                self->m_expanded = expandedAfter(self->m_expanded, index, open);
                // The redraw removes the section whose toggle signal is still being handled, so it
                // waits for the next frame.
                meta::afterFrame(self.data(), [self] {
                    if (self)
                        self->redraw();
                });
            },
            m_body);
        m_rows->addWidget(section);
    }
    m_rows->addStretch(1);
    // The date-time fields of the filter's own view become date choices.
    if (m_type != ViewFieldType::AVAILABLE) {
        QPointer<ViewFieldListWidgetForQueryFilter> self(this);
        // Put off a frame, with the list and the controller tested again, as either may have gone
        // by then.
        meta::afterFrame(this, [self] {
            if (self && self->m_controller)
                updateFieldDateChoices(*self->m_controller);
        });
    }
}

// Shows one view's fields under a header that opens and closes them. The section owns a copy of
// the fields, so a search can narrow the lines and widen them again without going back to the
// controller.
FilterableSection::FilterableSection(ViewEditorController *controller, int, QString title,
                                     std::vector<miravolt_api::ViewField> fields, bool selectable, bool open,
                                     std::function<void(bool open)> onToggled, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_fields(std::move(fields)), m_selectable(selectable),
      m_header(new QToolButton(this)), m_content(new QWidget(this)), m_lines(new QVBoxLayout)
{
    setObjectName(QStringLiteral("filterableSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_header->setText(title);
    m_header->setCheckable(true);
    m_header->setChecked(open);
    m_header->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_header);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(8, 0, 0, 4);
    // The search box exists only in sections whose lines are dragged; sections with check boxes
    // leave m_search null.
    if (!selectable) {
        m_search = new QLineEdit(m_content);
        m_search->setPlaceholderText(QStringLiteral("Search view fields ..."));
        m_search->setFrame(false);
        connect(m_search, &QLineEdit::textChanged, this, [this] { refill(); });
        content->addWidget(m_search);
    }
    content->addLayout(m_lines);
    m_content->setVisible(open);
    column->addWidget(m_content);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // Connected after setChecked, so the initial open state is not reported through onToggled as
    // if the user had toggled it.
    connect(m_header, &QToolButton::toggled, this, [this, onToggled = std::move(onToggled)](bool on) {
        m_header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        m_content->setVisible(on);
        if (onToggled)
            onToggled(on);
    });
    refill();
}

bool FilterableSection::isOpen() const
{
    return m_header->isChecked();
}

// Reads the laid-out widgets rather than m_fields, so the result follows the current search.
QStringList FilterableSection::shownLabels() const
{
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i)
        if (QWidget *line = m_lines->itemAt(i)->widget(); line && !line->isHidden())
            if (auto *label = line->findChild<QLabel *>())
                out << label->text();
    return out;
}

// Matches the exact label text and returns the first hit if two fields share a label, or null if
// no shown line has it.
QWidget *FilterableSection::line(const QString &label) const
{
    for (int i = 0; i < m_lines->count(); ++i)
        if (QWidget *line = m_lines->itemAt(i)->widget(); line && !line->isHidden())
            if (auto *text = line->findChild<QLabel *>(); text && text->text() == label)
                return line;
    return nullptr;
}

// Rebuilds the lines from the stored fields at each edit of the search text. Without a search box
// an empty text is passed on.
void FilterableSection::refill()
{
    clearRows(m_lines);
    if (!m_controller)
        return;
    const QString wanted = m_search ? m_search->text() : QString();
    for (const miravolt_api::ViewField &field : searchedFields(m_fields, wanted))
        m_lines->addWidget(new FieldLine(m_controller, field, m_selectable, m_content));
}

SelectedFieldsPanel::SelectedFieldsPanel(ViewEditorController *controller, std::string contextSuffix, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_contextSuffix(std::move(contextSuffix)),
      m_status(new QLabel(QStringLiteral("Loading filter..."), this)), m_list(new QWidget(this)),
      m_listRows(new QVBoxLayout), m_actions(new QWidget(this))
{
    setObjectName(QStringLiteral("selectedFieldsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    auto *title = new QLabel(QStringLiteral("Selected Fields"), this);
    title->setFont(semiBold(title->font()));
    column->addWidget(title);
    auto *card = new QFrame(this);
    card->setFrameShape(QFrame::StyledPanel);
    auto *cardRow = new QHBoxLayout(card);
    m_status->setAlignment(Qt::AlignCenter);
    cardRow->addWidget(m_status, 1);
    auto *scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listRows->setContentsMargins(0, 0, 0, 0);
    m_list->setLayout(m_listRows);
    scroll->setWidget(m_list);
    cardRow->addWidget(scroll, 1);
    m_actions->setFixedWidth(40);
    m_actions->setObjectName(QStringLiteral("moveColumn"));
    m_actions->setStyleSheet(QStringLiteral("QWidget#moveColumn { border-left: 1px solid #BDBDBD; }"));
    auto *moves = new QVBoxLayout(m_actions);
    moves->setContentsMargins(2, 0, 0, 0);
    // Makes a click handler out of a controller method. The highlighted field is read at click
    // time, so one button serves whichever line is highlighted then. QPointer has no ->* operator,
    // hence data().
    const auto move = [this](void (ViewEditorController::*operation)(const miravolt_api::ViewField &)) {
        return [this, operation] {
            if (m_controller && m_highlighted)
                (m_controller.data()->*operation)(*m_highlighted);
        };
    };
    const std::vector<std::tuple<QString, widgets::Glyph, int, std::function<void()>>> buttons = {
        {QStringLiteral("Move to Top"), widgets::fontAwesomeGlyph(0xF102), 24, move(&ViewEditorController::moveToTop)},
        {QStringLiteral("Move Up"), widgets::materialIcon(QStringLiteral("arrow_drop_up_sharp")), 25,
         move(&ViewEditorController::moveUp)},
        {QStringLiteral("Move Down"), widgets::materialIcon(QStringLiteral("arrow_drop_down_sharp")), 25,
         move(&ViewEditorController::moveDown)},
        {QStringLiteral("Move to Bottom"), widgets::fontAwesomeGlyph(0xF103), 24,
         move(&ViewEditorController::moveToBottom)},
    };
    for (const auto &[tip, glyph, size, action] : buttons) {
        auto *button = new widgets::IconButton(glyph, QColor(), tip, action, size, m_actions);
        m_moves.push_back(button);
        moves->addWidget(button);
    }
    moves->addStretch(1);
    cardRow->addWidget(m_actions);
    column->addWidget(card, 1);
    // Connected before the fields have loaded; until then m_waiting makes redraw() show the
    // loading text whatever the controller holds.
    connect(controller, &ViewEditorController::changed, this, &SelectedFieldsPanel::redraw);
    redraw();
    load();
}

QCoro::Task<void> SelectedFieldsPanel::load()
{
    QPointer<SelectedFieldsPanel> self(this);
    miravolt_api::FindQuery query;
    // With a suffix the fields are asked for by context, so a view context "A" and suffix "B" give
    // "A:B"; without one the filter's id is used.
    if (!m_contextSuffix.empty())
        query.set_context(m_controller->viewContext + ":" + m_contextSuffix);
    else
        query.set_filterid(m_controller->filter.filterid());
    const meta::Result<miravolt_api::ViewFieldsResultSet> answer = co_await listAvailableViewFields(query);
    if (!self || !m_controller)
        co_return;
    // Cleared on success and failure alike, and before the fields are selected, so that redraws
    // set off by the selection already show rows.
    m_waiting = false;
    if (answer.isSuccess() && answer.value()) {
        const std::vector<std::string> identifiers(answer.value()->fieldidentifiers().begin(),
                                                   answer.value()->fieldidentifiers().end());
        // untick() removes a field with the same handleViewFieldSelection call that adds one here.
        // The vector is therefore emptied first, so that a field already present is not taken out
        // by it.
        m_controller->selectedViewFields.clear();
        QPointer<ViewEditorController> controller(m_controller);
        // Each selection can run handlers elsewhere, so the controller is tested again for every
        // field.
        for (const miravolt_api::ViewField &field : fieldsForIdentifiers(*controller, identifiers))
            if (controller)
                controller->handleViewFieldSelection(field);
    } else {
        // Kept as a member because redraw() sets the status text anew each time.
        m_error = failureText(answer, "Something went wrong...");
    }
    if (self)
        redraw();
}

QString SelectedFieldsPanel::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

// Gives nothing while a status text stands in place of the list. A line has the form "view |
// label", as on the button that redraw() makes.
QStringList SelectedFieldsPanel::lines() const
{
    QStringList out;
    if (m_controller && !m_list->isHidden())
        for (const miravolt_api::ViewField &field : m_controller->selectedViewFields)
            out << QString::fromStdString(field.qview() + " | " + field.label());
    return out;
}

// The highlight is held as a copy of the field, not as an index, and is looked up by serialized
// bytes. It therefore follows its field: highlighted at 2 and moved up, it is found at 1. If two
// equal fields were listed, the first would be returned.
std::optional<int> SelectedFieldsPanel::highlighted() const
{
    if (!m_controller || !m_highlighted)
        return std::nullopt;
    for (std::size_t i = 0; i < m_controller->selectedViewFields.size(); ++i)
        if (m_controller->selectedViewFields[i].SerializeAsString() == m_highlighted->SerializeAsString())
            return int(i);
    return std::nullopt;
}

void SelectedFieldsPanel::tapLine(int index)
{
    if (!m_controller || index < 0 || index >= int(m_controller->selectedViewFields.size()))
        return;
    const miravolt_api::ViewField &field = m_controller->selectedViewFields[std::size_t(index)];
    // A tap on the highlighted line clears the highlight; a tap on another line moves it there.
    if (m_highlighted && m_highlighted->SerializeAsString() == field.SerializeAsString())
        m_highlighted.reset();
    else
        m_highlighted = field;
    // The highlight belongs to this panel and the controller signals nothing for it, so the redraw
    // is called directly.
    redraw();
}

void SelectedFieldsPanel::untick(int index)
{
    if (!m_controller || index < 0 || index >= int(m_controller->selectedViewFields.size()))
        return;
    // Copied, because the selection call below changes the vector and a reference into it could
    // dangle.
    const miravolt_api::ViewField field = m_controller->selectedViewFields[std::size_t(index)];
    m_controller->setFilterEdited(true);
    m_controller->handleViewFieldSelection(field);
}

void SelectedFieldsPanel::redraw()
{
    if (!m_controller)
        return;
    clearRows(m_listRows);
    const std::vector<miravolt_api::ViewField> &fields = m_controller->selectedViewFields;
    QString status;
    // Loading comes first, then a load error, then the empty notice. An error is shown only while
    // there are no fields, so once one is selected the list takes its place.
    if (m_waiting)
        status = QStringLiteral("Loading filter...");
    else if (m_error && fields.empty())
        status = QString::fromStdString(*m_error);
    else if (fields.empty())
        status = QStringLiteral("No fields available!");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    // The list sits in the scroll area's viewport, so the scroll area is two parents up.
    m_list->parentWidget()->parentWidget()->setVisible(status.isEmpty());
    m_list->setVisible(status.isEmpty());
    const std::optional<int> current = highlighted();
    // A highlighted field that is no longer selected is dropped, so the move buttons cannot act on
    // it later.
    if (!current)
        m_highlighted.reset();
    m_actions->setVisible(status.isEmpty() && current.has_value());
    for (widgets::IconButton *button : m_moves)
        button->setEnabled(current.has_value());
    if (!status.isEmpty())
        return;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto *line = new QFrame(m_list);
        line->setObjectName(QStringLiteral("selectedField"));
        if (current && *current == int(i))
            line->setStyleSheet(QStringLiteral("QFrame#selectedField { background: #D6E6F7; }"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(4, 2, 4, 2);
        auto *box = new QCheckBox(line);
        box->setChecked(true);
        box->setEnabled(!m_controller->readOnly());
        // The index is fixed when the row is made. It holds because a controller change rebuilds
        // the rows with new indices, and tapLine() and untick() check the range once more.
        const int index = int(i);
        connect(box, &QCheckBox::clicked, this, [this, index] { untick(index); });
        row->addWidget(box);
        auto *text = new QPushButton(QString::fromStdString(fields[i].qview() + " | " + fields[i].label()), line);
        text->setFlat(true);
        text->setFont(semiBold(text->font()));
        text->setStyleSheet(QStringLiteral("text-align: left;"));
        connect(text, &QPushButton::clicked, this, [this, index] { tapLine(index); });
        row->addWidget(text, 1);
        m_listRows->addWidget(line);
    }
    m_listRows->addStretch(1);
}

// Puts the available fields, with check boxes, beside the selected ones. Both panels work on the
// same controller, so a tick on the left reaches the right through its changed signal and not by a
// direct link.
SetViewFieldsContentWidget::SetViewFieldsContentWidget(ViewEditorController *controller, std::string contextSuffix,
                                                       QWidget *parent)
    : QWidget(parent), m_available(nullptr), m_selected(nullptr)
{
    auto *row = new QHBoxLayout(this);
    auto *left = new QWidget(this);
    auto *leftColumn = new QVBoxLayout(left);
    auto *title = new QLabel(QStringLiteral("Available Fields"), left);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setStyleSheet(QStringLiteral("color: rgba(0, 0, 0, 128);"));
    leftColumn->addWidget(title);
    m_available = new ViewFieldListWidgetForQueryFilter(controller, ViewFieldType::DEFAULT, QString(), true, left);
    leftColumn->addWidget(m_available, 1);
    row->addWidget(left, 1);
    m_selected = new SelectedFieldsPanel(controller, std::move(contextSuffix), this);
    row->addWidget(m_selected, 1);
    // Asks for the full usable width and 70% of the height, rounded down: a height of 1055 gives
    // 738.
    if (const QScreen *screen = this->screen())
        setMinimumSize(screen->availableGeometry().width(), int(screen->availableGeometry().height() * 0.7));
    QPointer<ViewEditorController> guarded(controller);
    // Runs after the constructor has returned, when both panels are connected to the controller.
    // The guard covers a controller deleted within that frame.
    meta::afterFrame(this, [guarded] {
        if (guarded)
            guarded->clearSelectedViewFields();
    });
}

AttributesDropdown::AttributesDropdown(ViewEditorController *controller, std::string context, QString label,
                                       std::function<void(const miravolt_api::AttributeSet &set)> onChosen,
                                       QWidget *parent)
    : QWidget(parent), m_controller(controller), m_label(std::move(label)), m_combo(new QComboBox(this)),
      m_onChosen(std::move(onChosen))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(m_label, this));
    column->addWidget(m_combo);
    m_combo->setEnabled(!controller->readOnly());
    // Stays hidden until load() has found at least one set besides the "<Empty>" entry; a failed
    // request leaves it hidden with no message.
    hide();
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(m_sets.size()))
            return;
        // Qt also sends activated when the current entry is picked again. Without this test that
        // would mark the filter as edited and report a choice that changed nothing.
        if (m_sets[std::size_t(index)].attributeid() == m_selected.attributeid())
            return;
        // Updated before the controller and the handler are called, so the next pick is compared
        // with this one even if they set off further work.
        m_selected = m_sets[std::size_t(index)];
        if (m_controller)
            m_controller->setFilterEdited(true);
        if (m_onChosen)
            m_onChosen(m_selected);
    });
    load(std::move(context));
}

// The label text decides which of the filter's two attribute ids is preselected, so rewording the
// label changes behaviour. The match is case-sensitive.
bool AttributesDropdown::isAssetInspectionDropdown() const
{
    return m_label.contains(QStringLiteral("Asset Inspection"));
}

QCoro::Task<void> AttributesDropdown::load(std::string context)
{
    QPointer<AttributesDropdown> self(this);
    miravolt_api::ListAttributeSetsQuery query;
    query.set_objecttype(ContextQuery::selectObjectTypeForContext(context));
    const meta::Result<miravolt_api::AttributeSetsResult> answer = co_await listAttributeSets(query);
    if (!self || !m_controller || !answer.isSuccess() || !answer.value())
        co_return;
    miravolt_api::AttributeSet empty;
    // Picking this first entry reports a set with id -1. Its place at the front keeps combo index
    // and m_sets index equal, on which the activated handler relies.
    empty.set_attributeid(-1);
    empty.set_attributedescription("<Empty>");
    m_sets = {empty};
    for (const miravolt_api::AttributeSet &set : answer.value()->attributesets())
        m_sets.push_back(set);
    const miravolt_api::Filter &filter = m_controller->filter;
    const std::int32_t wanted = isAssetInspectionDropdown() ? filter.stdinspectionattributeid() : filter.attributeid();
    std::size_t current = 0;
    // With offered ids -1, 5 and 12 and a wanted id of 12, current becomes 2. If neither id of the
    // filter is positive, or the wanted one is not offered, it stays 0, the "<Empty>" entry.
    if (filter.attributeid() > 0 || filter.stdinspectionattributeid() > 0) {
        for (std::size_t i = 0; i < m_sets.size(); ++i) {
            if (m_sets[i].attributeid() == wanted) {
                current = i;
                break;
            }
        }
    }
    m_selected = m_sets[current];
    {
        // The braces end the blocking once the combo is filled, so that later picks are signalled
        // again.
        const QSignalBlocker quiet(m_combo);
        for (const miravolt_api::AttributeSet &set : m_sets)
            m_combo->addItem(QString::fromStdString(set.attributedescription()));
        m_combo->setCurrentIndex(int(current));
    }
    // The set shown at start is the filter's own (or "<Empty>" when it is not offered); it is
    // not reported, so opening a filter changes and marks nothing.
    setVisible(m_sets.size() > 1);
}

} // namespace query

#include "moc_view_field_panels.cpp"
