#pragma once

// The dashboard's favourites: a "Favourites" header over the list of the user's favourites;
// a click opens one. The section starts a load when it is made and follows the model's
// changes row by row.

#include "miravolt_software/api_v4/profile.pb.h"

#include <QAbstractListModel>
#include <QWidget>

#include <vector>

class QLabel;
class QListView;

namespace meta {
struct PinnedItem;
}

namespace admin {

// The favourites as rows: a reload inserts, removes and moves rows by key and updates the
// rows whose item changed.
class FavoriteSectionRows final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void sync(const std::vector<miravolt_api::UserHistoryItem> &items);
    const miravolt_api::UserHistoryItem &item(int row) const { return m_items[std::size_t(row)]; }

private:
    std::vector<miravolt_api::UserHistoryItem> m_items;
};

// The object type whose icon a favourite shows: for a filter of a named type, that type.
miravolt_api::ObjectType favoriteSectionIconType(const miravolt_api::UserHistoryItem &item);
// What a click on the favourite opens.
meta::PinnedItem favoriteSectionPinnedItem(const miravolt_api::UserHistoryItem &item);

class FavoriteSection final : public QWidget {
    Q_OBJECT
public:
    explicit FavoriteSection(QWidget *parent = nullptr);

    QLabel *header() const { return m_header; }
    QListView *list() const { return m_list; }
    FavoriteSectionRows *rows() const { return m_rows; }

private:
    QLabel *m_header = nullptr;
    QListView *m_list = nullptr;
    FavoriteSectionRows *m_rows = nullptr;
};

} // namespace admin
