#pragma once

// The client's one drop-down: a button painting the chosen item and a popup menu with a
// filter box above the list. ComboBoxBase works on rows of texts; ComboBox<T> maps the rows
// to the caller's items.

#include "form/combo_box_model.h"
#include "form/combo_display_text.h"

#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace form {

class ComboBoxFilterProxy;

// How one menu entry is drawn: its text colour, background and wrapping.
struct ComboBoxItemLook {
    QColor text;
    QColor background = Qt::transparent;
    bool wrap = false;
};

class ComboBoxBase : public QWidget {
    Q_OBJECT
public:
    struct Rows {
        // The menu's texts and the texts the filter box matches, one per item.
        std::vector<QString> itemTexts;
        std::vector<QString> filterTexts;
        std::vector<ComboBoxItemLook> looks;
        std::optional<QString> valueText;
        std::optional<QString> valueFilterText;
        std::optional<std::size_t> valueRow;
        bool hasOnChanged = false;
        // Replaces the value's text in the closed box (none: the value's text).
        std::optional<QString> closedText;
        QColor closedTextColor;
    };

    explicit ComboBoxBase(ComboBoxOptions options, QWidget *parent = nullptr);
    ~ComboBoxBase() override;

    const ComboBoxModel &model() const { return m_model; }
    const ComboBoxOptions &options() const { return m_model.options(); }
    bool hovered() const { return m_hovered; }

    // Shows the menu below the button with an empty filter box; nothing when disabled.
    void openMenu();
    void closeMenu();
    bool menuOpen() const;
    // Chooses the entry shown at `row` of the (filtered) menu, as a click on it does.
    void chooseShownRow(int row);

    QFrame *menu() const { return m_menu; }
    QLineEdit *filterBox() const { return m_filter; }
    QListView *menuView() const { return m_list; }
    // The texts the menu shows now, in order.
    QStringList shownTexts() const;
    // The text the closed box shows.
    QString closedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // An entry standing for item `row` was chosen (only with a change handler).
    void itemChosen(std::size_t row);

protected:
    void setRows(Rows rows);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyState();
    void choose(const QModelIndex &shown);
    bool wideLayout() const;

    Rows m_rows;
    ComboBoxModel m_model;
    bool m_hovered = false;
    QFrame *m_menu = nullptr;
    QLineEdit *m_filter = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_entries = nullptr;
    ComboBoxFilterProxy *m_proxy = nullptr;
};

namespace detail {

template <typename T>
bool sameComboItem(const T &a, const T &b)
{
    if constexpr (std::is_base_of_v<google::protobuf::Message, T>)
        return google::protobuf::util::MessageDifferencer::Equals(a, b);
    else
        return a == b;
}

} // namespace detail

template <typename T>
class ComboBox final : public ComboBoxBase {
public:
    using OnChanged = std::function<void(std::optional<T>)>;
    using TextOf = std::function<QString(const T &)>;
    using LookOf = std::function<ComboBoxItemLook(const T &)>;

    struct Drawing {
        // The entry's text (default: the display text).
        TextOf itemText;
        // The entry's look (default: plain).
        LookOf look;
        // The closed box's text (default: the value's entry text).
        std::function<QString(const std::optional<T> &)> closedText;
        QColor closedTextColor;
    };

    ComboBox(std::vector<T> items, OnChanged onChanged, std::optional<T> value, ComboBoxOptions options = {},
             Drawing drawing = {}, QWidget *parent = nullptr)
        : ComboBoxBase(std::move(options), parent), m_onChanged(std::move(onChanged)), m_drawing(std::move(drawing))
    {
        connect(this, &ComboBoxBase::itemChosen, this, [this](std::size_t row) {
            if (m_onChanged && row < m_items.size())
                m_onChanged(m_items[row]);
        });
        setItems(std::move(items), std::move(value));
    }

    const std::vector<T> &items() const { return m_items; }
    const std::optional<T> &value() const { return m_value; }

    // The caller holds the value: it hands the new one back after each choice.
    void setValue(std::optional<T> value) { setItems(m_items, std::move(value)); }
    void setItems(std::vector<T> items, std::optional<T> value)
    {
        m_items = std::move(items);
        m_value = std::move(value);
        Rows rows;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            rows.filterTexts.push_back(filterText(m_items[i]));
            rows.itemTexts.push_back(itemText(m_items[i]));
            rows.looks.push_back(m_drawing.look ? m_drawing.look(m_items[i]) : ComboBoxItemLook{});
            if (m_value && !rows.valueRow && detail::sameComboItem(m_items[i], *m_value))
                rows.valueRow = i;
        }
        if (m_value) {
            rows.valueText = itemText(*m_value);
            rows.valueFilterText = filterText(*m_value);
        }
        rows.hasOnChanged = bool(m_onChanged);
        if (m_drawing.closedText)
            rows.closedText = m_drawing.closedText(m_value);
        rows.closedTextColor = m_drawing.closedTextColor;
        setRows(std::move(rows));
    }

private:
    QString filterText(const T &item) const
    {
        if constexpr (std::is_same_v<T, miravolt_api::ViewField>)
            return comboDisplayText(item, options().isFindToolViewFieldList);
        else
            return comboDisplayText(item);
    }
    QString itemText(const T &item) const { return m_drawing.itemText ? m_drawing.itemText(item) : filterText(item); }

    OnChanged m_onChanged;
    Drawing m_drawing;
    std::vector<T> m_items;
    std::optional<T> m_value;
};

} // namespace form
