#pragma once

// What the view manager's screens need from screens built later (the related-record list of
// the object lists). Each has a plain default.

#include "query/context_query.h"

#include <QString>

#include <functional>

class QWidget;

namespace query {

struct PagesDependencies {
    // The records of `query` with "Clear" and "Relate", handing the related keys to `relate`.
    // Default: a label naming the query.
    std::function<QWidget *(const ContextQuery &query,
                            std::function<void(const miravolt_api::ObjectKey &key, const QString &text)> relate,
                            QWidget *parent)>
        recordListView;

    static const PagesDependencies &current();
    // Replaces the whole set; unset members take their defaults.
    static void install(PagesDependencies dependencies);
};

} // namespace query
