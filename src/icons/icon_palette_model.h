#pragma once

// The rows of the icon picker's palette: the entries the picker's state shows, one row each.
// A search removes and inserts rows in runs; only a type change resets the rows.

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

namespace icons {

class IconPickerModel;
struct IconEntry;

class IconPaletteModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit IconPaletteModel(IconPickerModel &picker, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // The entry's name under Qt::DisplayRole (the cell's identity; nothing shows it).
    QVariant data(const QModelIndex &index, int role) const override;

    const IconEntry &entry(int row) const;

private:
    void follow();

    IconPickerModel &m_picker;
    // Positions in the picker's set, as the rows stand now.
    std::vector<std::size_t> m_rows;
};

} // namespace icons
