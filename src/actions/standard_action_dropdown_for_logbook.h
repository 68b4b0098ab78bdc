#pragma once

// The next standard action of a logbook action being completed: the standard actions related
// to the action's logbook, loaded once from the server, in a drop-down that writes the chosen
// one's id into "Command.CompletionOptions.LogBookProcess.NextLogStdActionID".

#include "meta/results/result.h"

#include "miravolt_software/api_v4/shared_types.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace meta {
class FieldState;
}

namespace miravolt_api {
class StdActionsRelatedToLogBookResult;
}

namespace actions {

// What the drop-down lists and writes, without a display.
class StandardActionDropdownForLogBookState final : public QObject {
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<meta::Result<miravolt_api::StdActionsRelatedToLogBookResult>>(std::int32_t)>;

    // `load` defaults to the server's LogBookService.
    explicit StandardActionDropdownForLogBookState(meta::FieldState &field, Loader load = {}, QObject *parent = nullptr);

    // The LogBookID of the single-action completion form the field belongs to; 0 in any other form.
    static std::int32_t logbookId(const meta::FieldState &field);
    // That form's preset next standard action id; 0 when unset or in any other form.
    static std::int32_t presetId(const meta::FieldState &field);
    // The one call of LogBookService.LoadStdActionsRelatedToLogBook.
    static QCoro::Task<meta::Result<miravolt_api::StdActionsRelatedToLogBookResult>> getRelatedStdActions(std::int32_t id);

    // Loads the list when the logbook id is above 0; a failure leaves it empty.
    QCoro::Task<void> setUp();

    const std::vector<miravolt_api::ObjectHeader> &headers() const { return m_headers; }
    const std::optional<miravolt_api::ObjectHeader> &selected() const { return m_selected; }
    // Selects the header and writes its integer id into the field (nothing without one).
    void choose(const std::optional<miravolt_api::ObjectHeader> &header);

Q_SIGNALS:
    void changed();

private:
    meta::FieldState &m_field;
    Loader m_load;
    std::vector<miravolt_api::ObjectHeader> m_headers;
    std::optional<miravolt_api::ObjectHeader> m_selected;
};

// The input: an empty box 35 high while the list is empty, else the drop-down.
class StandardActionDropdownForLogBook final : public QWidget {
    Q_OBJECT

public:
    explicit StandardActionDropdownForLogBook(meta::FieldState &field,
                                              StandardActionDropdownForLogBookState::Loader load = {},
                                              QWidget *parent = nullptr);

    StandardActionDropdownForLogBookState &state() const { return *m_state; }
    // None while the list is empty.
    QWidget *dropDown() const { return m_dropDown; }

private:
    void rebuild();

    StandardActionDropdownForLogBookState *m_state;
    QPointer<QWidget> m_dropDown;
};

// Installs the drop-down as the input of the custom input configuration "next_action".
void installStandardActionDropdownForLogBook();

} // namespace actions
