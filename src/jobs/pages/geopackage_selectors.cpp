/*
 * Provides cells that show one value of a shared table model and let the user pick another from a
 * list. A left click runs choose(), which builds the entries and opens the dialog; the chosen
 * index comes back through a callback that writes to the model. The cell doesn't set its own label
 * then: the label is read again through currentText() when the model emits changed.
 */
#include "jobs/pages/geopackage_selectors.h"

#include "jobs/geopackage_table_description_model.h"

#include "widgets/icons/icon_glyphs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace jobs_pages {

void openSimpleChoiceDialog(QWidget *context, const QString &title, const QStringList &entries,
                            std::function<void(int)> chosen)
{
    // Parenting to the top-level window makes that whole window the one blocked by open(). Without
    // a context the dialog has no parent, and WA_DeleteOnClose is what frees it in both cases.
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("simpleChoiceDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    heading->setObjectName(QStringLiteral("simpleChoiceTitle"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    heading->setFont(font);
    column->addWidget(heading);
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("simpleChoiceEntries"));
    list->addItems(entries);
    list->setFrameShape(QFrame::NoFrame);
    column->addWidget(list);
    // The index is read while the list surely exists, and the dialog is closed before the callback
    // runs. Closing the dialog without clicking an entry never calls chosen.
    QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, chosen](QListWidgetItem *item) {
        const int at = list->row(item);
        dialog->accept();
        chosen(at);
    });
    // The height grows by 36 pixels an entry: five entries give 60 + 180 = 240.
    dialog->resize(320, 60 + 36 * int(entries.size()));
    dialog->open();
}

GeoPackageSelectorCell::GeoPackageSelectorCell(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model,
                                               QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_text(new QLabel(this))
{
    setMaximumHeight(50); // the row may be lower: the cell fills it
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(4);
    QFont font = m_text->font();
    font.setPixelSize(14);
    m_text->setFont(font);
    row->addWidget(m_text);
    auto *arrow = new QLabel(this);
    arrow->setPixmap(widgets::glyphPixmap(widgets::materialIcon(QStringLiteral("arrow_drop_down")), 24,
                                          palette().color(QPalette::Text)));
    row->addWidget(arrow);
    row->addStretch(1);
    // The label is still empty here. refresh() calls the pure virtual currentText(), which can't
    // be reached from the base constructor, so each derived constructor makes the first call
    // itself.
    connect(m_model.get(), &jobs::GeoPackageTableDescriptionModel::changed, this, &GeoPackageSelectorCell::refresh);
}

QString GeoPackageSelectorCell::text() const
{
    return m_text->text();
}

void GeoPackageSelectorCell::refresh()
{
    m_text->setText(currentText());
}

void GeoPackageSelectorCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the cell cancels the tap, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        choose();
    QWidget::mouseReleaseEvent(event);
}

ObjectTypeSelector::ObjectTypeSelector(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model, QWidget *parent)
    : GeoPackageSelectorCell(std::move(model), parent)
{
    setObjectName(QStringLiteral("ObjectTypeSelector"));
    refresh();
}

QString ObjectTypeSelector::currentText() const
{
    return jobs::objectTypeName(m_model->keyColumnOption().objecttype());
}

void ObjectTypeSelector::choose()
{
    QStringList entries;
    // Entries follow the order of objectTypes(), since the callback turns the clicked position
    // back into a type by indexing that same list.
    for (miravolt_api::ObjectType type : jobs::GeoPackageTableDescriptionModel::objectTypes())
        entries << jobs::objectTypeChoiceText(type);
    // The dialog doesn't block and may outlast this cell, so the callback captures neither the
    // cell nor a share in the model. If the model is gone by the time of the click, the choice is
    // dropped.
    std::weak_ptr<jobs::GeoPackageTableDescriptionModel> model = m_model;
    openSimpleChoiceDialog(this, QStringLiteral("Select object type below"), entries, [model](int at) {
        if (const auto held = model.lock())
            held->setObjectType(jobs::GeoPackageTableDescriptionModel::objectTypes()[std::size_t(at)]);
    });
}

ObjectIDSelector::ObjectIDSelector(std::shared_ptr<jobs::GeoPackageTableDescriptionModel> model, QWidget *parent)
    : GeoPackageSelectorCell(std::move(model), parent)
{
    setObjectName(QStringLiteral("_ObjectIDSelector"));
    refresh();
}

QString ObjectIDSelector::currentText() const
{
    // An empty column name stands for no key column being chosen.
    const std::string &column = m_model->keyColumnOption().columnname();
    return column.empty() ? QStringLiteral("No Selection") : QString::fromStdString(column);
}

void ObjectIDSelector::choose()
{
    const QStringList names = m_model->columnNames();
    QStringList entries;
    // Only the shown text is replaced; names keeps the empty string at the same position. With
    // names "" and "id", clicking entry 0 passes the empty name to the model, not the words "No
    // selection".
    for (const QString &name : names)
        entries << (name.isEmpty() ? QStringLiteral("No selection") : name);
    std::weak_ptr<jobs::GeoPackageTableDescriptionModel> model = m_model;
    // The names are captured by copy, so the index still fits the list the user saw even if the
    // model's columns change while the dialog is open.
    openSimpleChoiceDialog(this, QStringLiteral("Select object ID below"), entries, [model, names](int at) {
        if (const auto held = model.lock())
            held->setColumnName(names[at]);
    });
}

} // namespace jobs_pages

#include "moc_geopackage_selectors.cpp"
