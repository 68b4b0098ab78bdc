// Writes the parsed form of metadata documents (meta/metadata/parsed_meta.h): for each YAML
// document named on the command line, the CBOR of what parseMeta makes of it, or an empty file
// when it cannot be parsed (the program then parses the YAML itself and reports the failure).
//
//     metadata_compiler <assets folder> <output folder> <document path>...
//
// A document path is relative to the assets folder; its output is <output folder>/<path>.cbor.

#include "meta/metadata/parse_meta.h"
#include "meta/metadata/parsed_meta.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <exception>

namespace {

bool writeParsed(const QString &output, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(output).path()))
        return false;
    // A plain write: a save file would sync each one to the disk (about 3 s for all of them
    // on a busy disk), and a run that stops halfway is run again by the build anyway.
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: metadata_compiler <assets folder> <output folder> <document path>...\n");
        return 2;
    }
    const QString assets = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QFile source(assets + u'/' + path);
        if (!source.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "metadata_compiler: cannot read %s: %s\n", qPrintable(source.fileName()),
                         qPrintable(source.errorString()));
            return 1;
        }
        QByteArray parsed;
        try {
            const std::vector<std::uint8_t> cbor = meta::encodeParsedMeta(meta::parseMeta(source.readAll()));
            parsed = QByteArray(reinterpret_cast<const char *>(cbor.data()), qsizetype(cbor.size()));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "metadata_compiler: %s is left to the program to parse: %s\n", qPrintable(path),
                         e.what());
        }
        const QString target = output + u'/' + path + QStringLiteral(".cbor");
        if (!writeParsed(target, parsed)) {
            std::fprintf(stderr, "metadata_compiler: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
