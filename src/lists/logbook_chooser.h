#pragma once

// The logbook chooser: a dialog ("Cancel", "Ok") around the list of a query with a selection
// of its own. The first key the user selects is the choice and ends the chooser; "Cancel" ends
// it with none; "Ok" alone leaves it open (the choice is made in the list).

#include "lists/multiple_selection_controller.h"
#include "lists/selection_controller.h"
#include "query/context_query.h"

#include <QCoroTask>
#include <QObject>
#include <QWidget>

#include <optional>

namespace lists {

// The chooser's rules, without widgets.
class LogBookChooserState final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // An items-selected event with at least one key ends the chooser with the first key.
    void onSelection(const SelectionEvent<miravolt_api::ObjectKey> &event);
    // The dialog's result: none ("Cancel") ends it without a choice; a value ("Ok") does not.
    void onResult(std::optional<bool> result);

    bool ended() const { return m_ended; }
    const std::optional<miravolt_api::ObjectKey> &choice() const { return m_choice; }

Q_SIGNALS:
    // Once, when the chooser ends.
    void finished();

private:
    void end(std::optional<miravolt_api::ObjectKey> choice);

    bool m_ended = false;
    std::optional<miravolt_api::ObjectKey> m_choice;
};

// The dialog's body: the list of `query` titled `title`, refreshable, whose rows select into
// the chooser's own single selection, with a fresh multiple selection provided above it.
class LogBookChooser final : public QWidget {
    Q_OBJECT

public:
    LogBookChooser(query::ContextQuery query, QString title, QWidget *parent = nullptr);
    ~LogBookChooser() override;

    SelectionController<miravolt_api::ObjectKey> &selection() { return m_selection; }
    LogBookChooserState &state() { return m_state; }

private:
    SelectionController<miravolt_api::ObjectKey> m_selection{false};
    MultipleSelectionController m_multipleSelection;
    LogBookChooserState m_state;
    QWidget *m_list = nullptr;
    int m_subscription = 0;
};

// Shows the chooser over `context` (not on the root navigator) and completes when it has
// closed: with the first key selected, or none when the user cancelled or closed it.
QCoro::Task<std::optional<miravolt_api::ObjectKey>> showLogBookChooser(QWidget *context, query::ContextQuery query,
                                                                      QString title);

} // namespace lists
