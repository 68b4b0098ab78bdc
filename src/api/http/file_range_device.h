#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QIODevice>

#include <functional>

namespace api {

// A read-only view of the bytes [begin, end) of a file, for a request body streamed from part
// of a file. Every piece handed out is also shown to the observer with its offset in the file,
// so a caller can digest the bytes as they go out without reading them twice.
class FileRangeDevice final : public QIODevice {
public:
    using Observer = std::function<void(qint64 fileOffset, QByteArrayView bytes)>;

    FileRangeDevice(const QString &path, qint64 begin, qint64 end, Observer observer = {}, QObject *parent = nullptr);

    // Opens the file read-only; false (with errorString()) when it cannot be read or is
    // shorter than the range.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_end - m_begin; }
    bool seek(qint64 position) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_begin;
    qint64 m_end;
    Observer m_observer;
};

} // namespace api
