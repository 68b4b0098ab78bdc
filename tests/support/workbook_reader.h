#pragma once

// Reads a written .xlsx workbook with a spreadsheet reader nobody here wrote (Debian's
// openpyxl, through tests/support/read_workbook.py) and answers what it found.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace testing_support {

struct ReadWorkbook {
    QJsonArray sheets;
    // rows[r][c]: {"value", "type" ("n", "s", "d"), "format", "bold", "wrap"}.
    QJsonArray rows;
    // Column letter → width.
    QJsonObject widths;

    QJsonObject cell(int row, int column) const { return rows.at(row).toArray().at(column).toObject(); }
};

inline ReadWorkbook readWorkbook(const QString &script, const QString &path)
{
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {script, path});
    const bool finished = reader.waitForFinished(60000);
    EXPECT_TRUE(finished && reader.exitCode() == 0) << reader.readAllStandardError().toStdString();
    const QJsonObject found = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    return {found.value("sheets").toArray(), found.value("rows").toArray(), found.value("widths").toObject()};
}

} // namespace testing_support
