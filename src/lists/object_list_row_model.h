#pragma once

// The rows of a loaded list as a Qt item model: one item per row of the data source, its
// texts formatted when a view asks for them. A page merged into the data source inserts its
// rows; only a new data source resets the model.

#include "lists/record_data_source.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QAbstractListModel>

#include <memory>

namespace lists {

class ObjectListRowModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        RowNumberRole = Qt::UserRole + 1,
        TitleRole,
        SubtitlesRole,
    };

    explicit ObjectListRowModel(QObject *parent = nullptr);

    const std::shared_ptr<RecordDataSource> &dataSource() const { return m_source; }
    // A new load: the model is reset.
    void setDataSource(std::shared_ptr<RecordDataSource> source);
    // Moves the rows of a later page to the end of the data source, as inserted rows.
    void appendPage(miravolt_api::RecordSet &page);
    // The row's card changed (expanded, selected): dataChanged for that row only.
    void rowChanged(int row);
    // The rows were sorted in place: every row's content changed, none came or went.
    void rowsResorted();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<RecordDataSource> m_source;
};

} // namespace lists
