#pragma once

#include <QListView>
#include <QPointer>

#include <functional>

class QLabel;

namespace lists {

class MultipleSelectionController;

// The narrow list of cards: a list view over the shown rows, which asks for the next page
// when scrolled within 100 pixels of its end, with a centred 30 × 40 spinner below while a
// page loads. Until the expandable cards are built each row is painted as its summary's bold
// title over its dimmed subtitles.
class ObjectListNarrowLayout : public QWidget {
    Q_OBJECT

public:
    static constexpr int endDistance = 100;

    ObjectListNarrowLayout(QAbstractItemModel *rows, MultipleSelectionController *selection,
                           std::function<void()> nearEnd, QWidget *parent = nullptr);

    QListView *listView() const { return m_list; }
    QWidget *pagingIndicator() const { return m_spinner; }

private:
    void checkEnd();

    QListView *m_list;
    QWidget *m_spinner;
    QPointer<MultipleSelectionController> m_selection;
    std::function<void()> m_nearEnd;
    bool m_settling = false;
};

} // namespace lists
