#pragma once

// The list core as the widgets' list app bar sees it: its filter controller, the loaded state
// of the record set on screen and the multiple-selection controller, each a small adapter that
// forwards calls and change signals.

#include "widgets/appbars/list_interfaces.h"

#include <QPointer>

#include <functional>

namespace lists {

class FilteredListController;
class MultipleSelectionController;

class FilteredListControllerLink final : public widgets::FilteredListControllerBase {
    Q_OBJECT

public:
    explicit FilteredListControllerLink(FilteredListController *controller, QObject *parent = nullptr);

    QString filterToken() const override;
    void setFilterToken(const QString &token) override;
    void clearCachedMatches() override;
    bool hasModel() const override;

private:
    QPointer<FilteredListController> m_controller;
};

class RecordSetLink final : public widgets::RecordSetBase {
    Q_OBJECT

public:
    explicit RecordSetLink(std::function<bool()> loaded, QObject *parent = nullptr)
        : widgets::RecordSetBase(parent), m_loaded(std::move(loaded))
    {
    }

    bool loaded() const override { return m_loaded && m_loaded(); }
    // The record set on screen changed.
    void notify() { Q_EMIT changed(); }

private:
    std::function<bool()> m_loaded;
};

class MultipleSelectionLink final : public widgets::MultipleSelectionBase {
    Q_OBJECT

public:
    explicit MultipleSelectionLink(MultipleSelectionController *selection, QObject *parent = nullptr);

    bool openInNewTab() const override;
    void toggleOpenInNewMode() override;

private:
    QPointer<MultipleSelectionController> m_selection;
};

} // namespace lists
