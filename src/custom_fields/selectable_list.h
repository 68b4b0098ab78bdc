#pragma once

// A short list of tappable rows inside a selection dialog: each row a title with an object-type
// icon, even rows shaded, the selection kept by the dialog's SelectionController. A tap on a
// selected row deselects it, on another row selects it (a single-selection controller moves
// its selection there). Without items the list shows nothing at all.

#include "lists/selection_controller.h"

#include "miravolt_software/api_v4/enums.pb.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace lists {
class ListItemTile;
}

namespace custom_fields {

class SelectableListBase : public QWidget {
    Q_OBJECT
public:
    ~SelectableListBase() override;

    std::size_t rowCount() const { return m_tiles.size(); }
    lists::ListItemTile *tile(std::size_t row) const { return m_tiles.at(row); }
    // The row's band: rows 0, 2, … are shaded.
    QWidget *band(std::size_t row) const { return m_bands.at(row); }
    static bool shaded(std::size_t row) { return row % 2 == 0; }
    bool ignoresPointer() const { return m_ignorePointer; }

protected:
    SelectableListBase(miravolt_api::ObjectType iconType, bool ignorePointer, QWidget *parent);

    // Makes the rows once; a tap on row i calls `tapped(i)`.
    void build(const std::vector<QString> &titles);
    void showSelection(const std::vector<bool> &selected);
    virtual void tapped(std::size_t row) = 0;

private:
    miravolt_api::ObjectType m_iconType;
    bool m_ignorePointer;
    QVBoxLayout *m_layout = nullptr;
    std::vector<QWidget *> m_bands;
    std::vector<lists::ListItemTile *> m_tiles;
};

template <typename T>
class SelectableList final : public SelectableListBase {
public:
    using TitleOf = std::function<QString(const T &)>;

    SelectableList(std::vector<T> items, lists::SelectionController<T> &controller, TitleOf title,
                   miravolt_api::ObjectType iconType, bool ignorePointer = false, QWidget *parent = nullptr)
        : SelectableListBase(iconType, ignorePointer, parent), m_items(std::move(items)), m_controller(controller)
    {
        std::vector<QString> titles;
        for (const T &item : m_items)
            titles.push_back(title(item));
        build(titles);
        refresh();
        m_subscription = m_controller.subscribe([this](const typename lists::SelectionController<T>::Event &) { refresh(); });
    }
    ~SelectableList() override { m_controller.unsubscribe(m_subscription); }

    const std::vector<T> &items() const { return m_items; }

protected:
    void tapped(std::size_t row) override
    {
        const T &item = m_items.at(row);
        if (m_controller.isSelected(item))
            m_controller.deselect(item);
        else
            m_controller.select(item);
        refresh();
    }

private:
    void refresh()
    {
        std::vector<bool> selected;
        for (const T &item : m_items)
            selected.push_back(m_controller.isSelected(item));
        showSelection(selected);
    }

    std::vector<T> m_items;
    lists::SelectionController<T> &m_controller;
    int m_subscription = 0;
};

} // namespace custom_fields
