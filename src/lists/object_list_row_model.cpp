/*
 * Shows the rows of a shared data source to Qt views without copying them: counts and texts are
 * read from the source at each call. Changes to the set of rows are wrapped in Qt's begin and end
 * calls, so views and persistent indexes stay in step.
 */
#include "lists/object_list_row_model.h"

#include "record/object_summary.h"

#include <QStringList>

namespace lists {

ObjectListRowModel::ObjectListRowModel(QObject *parent) : QAbstractListModel(parent), m_source(RecordDataSource::none())
{
}

void ObjectListRowModel::setDataSource(std::shared_ptr<RecordDataSource> source)
{
    beginResetModel();
    // A null source is replaced by none(), so rowCount() and data() can use m_source without a
    // null check.
    m_source = source ? std::move(source) : RecordDataSource::none();
    endResetModel();
}

void ObjectListRowModel::appendPage(miravolt_api::RecordSet &page)
{
    if (page.rows_size() == 0)
        return;
    const int first = m_source->count();
    // Qt expects the last row inclusive: with 50 rows present and a page of 20, rows 50 to 69 are
    // announced. The count is taken before appendRows() changes it.
    beginInsertRows(QModelIndex(), first, first + page.rows_size() - 1);
    m_source->appendRows(page);
    endInsertRows();
}

void ObjectListRowModel::rowChanged(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

void ObjectListRowModel::rowsResorted()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int ObjectListRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source->count();
}

QVariant ObjectListRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_source->count())
        return {};
    switch (role) {
    case RowNumberRole: return index.row();
    case Qt::DisplayRole:
    case TitleRole: return QString::fromStdString(record::ObjectSummary::fromListModel(*m_source, index.row()).title);
    case SubtitlesRole: {
        QStringList subtitles;
        for (const std::string &subtitle : record::ObjectSummary::fromListModel(*m_source, index.row()).subtitles)
            subtitles.push_back(QString::fromStdString(subtitle));
        return subtitles;
    }
    default: return {};
    }
}

} // namespace lists

#include "moc_object_list_row_model.cpp"
