#pragma once

// The outcomes of tagging assets as inspected, for every screen that follows them: true after a
// successful tagging, false after a failed one. The map view clears its selection on true.

#include <QObject>

namespace record {

class TagAsInspectedResultStream final : public QObject {
    Q_OBJECT

public:
    // Tells every listener.
    void add(bool tagged) { Q_EMIT result(tagged); }

Q_SIGNALS:
    void result(bool tagged);
};

// The run's one stream.
TagAsInspectedResultStream &tagAsInspectedResultStream();

} // namespace record
