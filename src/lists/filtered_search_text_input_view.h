#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace lists {

class FilteredListController;

// Keeps `note` showing "Indexing n%" while the controller reads its list's texts into its
// index, hidden otherwise; a text typed meanwhile is answered once they all are read.
void bindIndexingNote(QLabel *note, FilteredListController *controller);

// The search box of a filterable list: a one-line input with a search icon, starting with the
// controller's filter text and handing each edit on as the new filter text. A text of one or
// two characters hands on "" (it filters nothing), so box and rows stay in step.
class FilteredSearchTextInputView : public QWidget {
    Q_OBJECT

public:
    static constexpr QMargins defaultMargin{5, 10, 5, 5};

    FilteredSearchTextInputView(FilteredListController *controller, int lines = 3,
                                std::optional<QMargins> margin = std::nullopt,
                                std::optional<QString> hint = std::nullopt, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    // The note "Indexing n%" while the list's texts are read into the controller's index.
    QLabel *indexingNote() const { return m_indexing; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<FilteredListController> m_controller;
    QLineEdit *m_input;
    QLabel *m_indexing;
};

} // namespace lists
