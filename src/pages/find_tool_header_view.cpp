/*
 * Draws the header's find box as a row of type button, value area and search button, and leaves
 * the decisions to its FindToolHeaderModel. User input goes to the model through chooseType() and
 * pressButton(). The model's changed() signal then leads to refresh(), which compares what is
 * shown with the model's state and replaces only the type icon or value area that no longer fits.
 * The value area holds a loading row, an input for the current field, or nothing.
 */
#include "pages/find_tool_header_view.h"

#include "pages/find_tool_header_model.h"
#include "pages/find_tool_rules.h"

#include "query/views/criterion_input.h"
#include "widgets/display/progress_circle.h"
#include "widgets/icons/icon_glyphs.h"
#include "widgets/icons/object_type_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace pages {

using miravolt_api::ObjectType;

namespace {

constexpr int boxWidth = 400;
constexpr int boxHeight = 32;
constexpr int typeListWidth = 250;
constexpr QRgb hoverColour = 0xFFE5F3FF;
// Black at 45 % (the client draws the light theme only).
const QColor loadingColour(0, 0, 0, 115);

QWidget *typeIcon(ObjectType type, QWidget *parent)
{
    auto *icon = new widgets::ObjectTypeIcon(type, {.size = 18}, parent);
    icon->setObjectName(QStringLiteral("findTypeIcon"));
    // The icon lets the mouse through, so a click on it reaches the button or list row beneath.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    return icon;
}

} // namespace

FindToolHeaderView::FindToolHeaderView(QWidget *pageContext, QWidget *parent)
    : QFrame(parent), m_model(new FindToolHeaderModel(this)), m_pageContext(pageContext)
{
    setObjectName(QStringLiteral("findToolHeaderView"));
    setFixedSize(boxWidth, boxHeight);
    // The selector names this frame, so the white background and the rounding do not spread to
    // child widgets.
    setStyleSheet(QStringLiteral("#findToolHeaderView { background: white; border-radius: 5px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_typeButton = new QToolButton(this);
    m_typeButton->setObjectName(QStringLiteral("findTypeButton"));
    m_typeButton->setAutoRaise(true);
    m_typeButton->setFixedHeight(boxHeight);
    // A tool button's size hint ignores a layout placed inside it, so the width is given here:
    // margins 10 and 2, icon 18 and arrow 16 make 46.
    m_typeButton->setMinimumWidth(46);
    m_typeButton->setToolTip(QStringLiteral("Object type"));
    auto *typeRow = new QHBoxLayout(m_typeButton);
    typeRow->setContentsMargins(10, 0, 2, 0);
    typeRow->setSpacing(0);
    auto *arrow = new QLabel(m_typeButton);
    arrow->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("arrow_drop_down")), 16, Qt::black));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set before the first refresh(), which would otherwise compare the model's type with an unset
    // one.
    m_shownType = m_model->selectedType();
    m_typeIcon = typeIcon(m_shownType, m_typeButton);
    typeRow->addWidget(m_typeIcon);
    typeRow->addWidget(arrow);
    connect(m_typeButton, &QToolButton::clicked, this, &FindToolHeaderView::openTypeList);
    row->addWidget(m_typeButton);

    // This widget stays for the life of the box; only the contents of m_valueBox are swapped. The
    // stretch gives it the width left by the two buttons, 400 - 46 - 40 = 314 with the type button
    // at its minimum.
    auto *valueArea = new QWidget(this);
    valueArea->setObjectName(QStringLiteral("findValueBox"));
    m_valueBox = new QHBoxLayout(valueArea);
    m_valueBox->setContentsMargins(0, 0, 0, 0);
    m_valueBox->setSpacing(0);
    row->addWidget(valueArea, 1);

    m_searchButton = new QToolButton(this);
    m_searchButton->setObjectName(QStringLiteral("findSearchButton"));
    m_searchButton->setFixedSize(boxHeight + 8, boxHeight);
    m_searchButton->setIconSize(QSize(20, 20));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { m_model->pressButton(this, m_pageContext); });
    row->addWidget(m_searchButton);

    connect(m_model, &FindToolHeaderModel::changed, this, &FindToolHeaderView::refresh);
    // The model began loading in its own constructor, before the connection above, so the first
    // state has to be fetched by hand.
    refresh();
}

QListWidget *FindToolHeaderView::typeList() const
{
    // The list is looked up inside the popup on each call, so no second pointer has to be kept in
    // step with it.
    return m_typePopup ? m_typePopup->findChild<QListWidget *>() : nullptr;
}

void FindToolHeaderView::openTypeList()
{
    if (m_typePopup)
        m_typePopup->deleteLater();
    auto *popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("findTypeList"));
    // Closing destroys the popup, whether by a choice or by a click outside it, so each opening
    // builds a new list from the model's types.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setStyleSheet(QStringLiteral("#findTypeList { background: white; border: 1px solid #DDDDDD; }"
                                        "QListWidget { border: none; }"
                                        "QListWidget::item:hover { background: %1; }")
                             .arg(QColor(hoverColour).name()));
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(7, 7, 7, 7);
    auto *list = new QListWidget(popup);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (ObjectType type : m_model->types()) {
        auto *item = new QListWidgetItem(list);
        // The type travels with the row as an int and is cast back when the row is clicked.
        item->setData(Qt::UserRole, int(type));
        item->setSizeHint(QSize(typeListWidth - 18, 36));
        // Made without a parent because setItemWidget() hands it to the list, which then owns it.
        auto *entry = new QWidget;
        auto *entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(8, 0, 8, 0);
        entryRow->addWidget(typeIcon(type, entry));
        auto *name = new QLabel(findTypeName(type), entry);
        name->setObjectName(QStringLiteral("findTypeName"));
        entryRow->addWidget(name, 1);
        // Without this the entry widget would take the click and the list would not report
        // itemClicked.
        entry->setAttribute(Qt::WA_TransparentForMouseEvents);
        list->setItemWidget(item, entry);
    }
    connect(list, &QListWidget::itemClicked, this, [this, popup](QListWidgetItem *item) {
        // The type is read before close(), since the item belongs to the popup that is about to
        // go.
        const auto type = static_cast<ObjectType>(item->data(Qt::UserRole).toInt());
        popup->close();
        m_model->chooseType(type);
    });
    layout->addWidget(list);
    // The scroll bars are off, so the popup must be tall enough for every row: 14 for the layout's
    // margins, 36 a row as in the size hint, and 6 to spare. Five types give 14 + 180 + 6 = 200.
    popup->setFixedSize(typeListWidth, 14 + 36 * int(m_model->types().size()) + 6);
    // The popup is a window of its own, so the button's lower left corner has to be turned into
    // screen coordinates.
    popup->move(m_typeButton->mapToGlobal(QPoint(0, m_typeButton->height())));
    m_typePopup = popup;
    popup->show();
}

void FindToolHeaderView::refresh()
{
    // The chosen type's icon.
    if (m_model->selectedType() != m_shownType) {
        m_shownType = m_model->selectedType();
        QWidget *replacement = typeIcon(m_shownType, m_typeButton);
        // replaceWidget() returns the old layout item, which the caller must delete. The old icon
        // widget is not deleted with it and goes separately.
        delete m_typeButton->layout()->replaceWidget(m_typeIcon, replacement);
        m_typeIcon->deleteLater();
        m_typeIcon = replacement;
    }
    refreshValueBox();

    // The same test decides in pressButton() what a press does, so the icon, tip and colour match
    // the action.
    const bool refreshButton = m_model->showsRefresh();
    const widgets::Glyph glyph = widgets::materialIcon(refreshButton ? QStringLiteral("refresh") : QStringLiteral("search"));
    m_searchButton->setIcon(QIcon(widgets::glyphPixmap(glyph, 20, Qt::black)));
    m_searchButton->setToolTip(refreshButton ? QStringLiteral("Refresh") : QStringLiteral("Search"));
    m_searchButton->setProperty("refreshButton", refreshButton);
    const QString background = refreshButton ? QStringLiteral("rgba(255, 0, 0, 0.2)") : QColor(hoverColour).name();
    m_searchButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                                 "border-top-right-radius: 5px; border-bottom-right-radius: 5px; }")
                                      .arg(background));
}

// Runs on every model change, including changes of the condition itself, so each branch returns
// early when the right content is already there. Rebuilding the input needlessly would cost the
// user the focus and the cursor position.
void FindToolHeaderView::refreshValueBox()
{
    const auto clearBox = [this] {
        // takeAt() passes the layout item to the caller, so it is deleted here. The widget goes by
        // deleteLater(), as this may run inside a signal that came from it; the pointers are reset
        // at once so that the dying widgets are not used again.
        while (QLayoutItem *item = m_valueBox->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        m_loadingRow = nullptr;
        m_loadingLabel = nullptr;
        m_input = nullptr;
        m_inputField.clear();
    };

    if (m_model->loading()) {
        if (m_loadingRow)
            return;
        clearBox();
        // Has no parent until addWidget() below gives it the value area as one.
        m_loadingRow = new QWidget;
        m_loadingRow->setObjectName(QStringLiteral("findLoading"));
        auto *loadingRow = new QHBoxLayout(m_loadingRow);
        loadingRow->setContentsMargins(10, 0, 10, 0);
        loadingRow->setSpacing(10);
        auto *ring = new widgets::ProgressCircle(10, 1, loadingColour, m_loadingRow);
        ring->setFixedSize(10, 10);
        loadingRow->addWidget(ring);
        m_loadingLabel = new QLabel(QStringLiteral("Loading..."), m_loadingRow);
        QFont font = m_loadingLabel->font();
        font.setPixelSize(12);
        m_loadingLabel->setFont(font);
        QPalette palette = m_loadingLabel->palette();
        palette.setColor(QPalette::WindowText, loadingColour);
        m_loadingLabel->setPalette(palette);
        loadingRow->addWidget(m_loadingLabel, 1);
        m_valueBox->addWidget(m_loadingRow);
        return;
    }
    if (!m_model->hasUsableField()) {
        if (m_loadingRow || m_input)
            clearBox();
        return;
    }
    // viewField() may be dereferenced here because hasUsableField() has already tested it.
    const std::string field = m_model->holder()->state().viewField()->contextpath();
    // The label counts as well as the field, since the hint is passed only when the input is made.
    if (m_input && m_inputField == field && m_input->property("label").toString() == m_model->label())
        return;
    clearBox();
    auto *holderBox = new QWidget;
    auto *padded = new QHBoxLayout(holderBox);
    padded->setContentsMargins(0, 5, 0, 5);
    // The text lives in the model's controller and not in the input, so a rebuilt input works on
    // the same text.
    m_input = new query::CriterionInput(m_model->holder(),
                                        {.hint = m_model->label(),
                                         .singleLine = true,
                                         .contentPadding = QMargins(8, 0, 8, 0),
                                         .controller = m_model->text()},
                                        holderBox);
    m_input->setProperty("label", m_model->label());
    // The row is 32 high and the padding takes 5 above and 5 below, which leaves 22.
    m_input->setFixedHeight(boxHeight - 10);
    // The form's input box is as high as a form row; here it fits the header's row.
    for (QWidget *box : m_input->findChildren<QWidget *>(QStringLiteral("textInputBox")))
        box->setMinimumHeight(0);
    m_inputField = field;
    padded->addWidget(m_input);
    m_valueBox->addWidget(holderBox);
    // Enter in the text box searches.
    for (QWidget *editor : m_input->findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(editor) || qobject_cast<QPlainTextEdit *>(editor) ||
            qobject_cast<QTextEdit *>(editor))
            editor->installEventFilter(this);
}

// Watches the editors of the current input; the filter is installed again for each new input. Both
// the main Return key and the keypad's Enter count. With a usable field pressButton() takes its
// search branch, and returning true keeps the key from the editor, where a multi-line one would
// add a line break. Other events go on as usual.
bool FindToolHeaderView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_model->hasUsableField()) {
            m_model->pressButton(this, m_pageContext);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace pages

#include "moc_find_tool_header_view.cpp"
