/*
 * Keeps a list model's rows in step with the positions the icon picker's model shows. The rows are
 * a copy, because attached views must see the old rows until the matching begin and end signals
 * have framed each change. A replaced set resets the whole copy, while a filter change goes
 * through follow(), which edits it run by run. Names and glyphs are not copied: entry() looks them
 * up in the picker's current set through the stored position.
 */
#include "icons/icon_palette_model.h"

#include "icons/icon_picker_model.h"

namespace icons {

IconPaletteModel::IconPaletteModel(IconPickerModel &picker, QObject *parent)
    : QAbstractListModel(parent), m_picker(picker), m_rows(picker.shown())
{
    connect(&m_picker, &IconPickerModel::setReplaced, this, [this] {
        beginResetModel();
        m_rows = m_picker.shown();
        endResetModel();
    });
    connect(&m_picker, &IconPickerModel::filtered, this, &IconPaletteModel::follow);
}

int IconPaletteModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IconPaletteModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return entry(index.row()).name;
}

const IconEntry &IconPaletteModel::entry(int row) const
{
    return m_picker.source()[m_rows[std::size_t(row)]];
}

void IconPaletteModel::follow()
{
    // Both lists are ascending positions in the same set: walk them together, removing the
    // runs only the rows hold and inserting the runs only the picker shows.
    const std::vector<std::size_t> &target = m_picker.shown();
    // Rows 1, 3, 5, 8 against target 1, 4, 5: 1 matches, 3 is removed at row 1, 4 is inserted at
    // row 1, 5 matches, and 8 is removed at row 3.
    std::size_t row = 0, next = 0;
    while (row < m_rows.size() || next < target.size()) {
        if (row < m_rows.size() && next < target.size() && m_rows[row] == target[next]) {
            ++row;
            ++next;
        } else if (next == target.size() || (row < m_rows.size() && m_rows[row] < target[next])) {
            std::size_t end = row;
            while (end < m_rows.size() && (next == target.size() || m_rows[end] < target[next]))
                ++end;
            // Qt takes the last row inclusively, hence the -1. The row index stays put, since the
            // erase brings the next unchecked row to it.
            beginRemoveRows({}, int(row), int(end) - 1);
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(row), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
        } else {
            std::size_t end = next;
            while (end < target.size() && (row == m_rows.size() || target[end] < m_rows[row]))
                ++end;
            beginInsertRows({}, int(row), int(row + end - next) - 1);
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(row), target.begin() + std::ptrdiff_t(next),
                          target.begin() + std::ptrdiff_t(end));
            endInsertRows();
            // The inserted run already matches the target, so both positions step past it.
            row += end - next;
            next = end;
        }
    }
}

} // namespace icons

#include "moc_icon_palette_model.cpp"
