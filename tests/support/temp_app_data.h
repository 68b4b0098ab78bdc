#pragma once

#include <QTemporaryDir>

namespace testing_support {

// Points the application data folder at a fresh temporary folder for the lifetime of the
// object; the folder is removed afterwards.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace testing_support
