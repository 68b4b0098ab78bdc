#pragma once

// What a run must never write out: the secrets the fixture saw the client use (the passwords
// typed, the bearer tokens, the codes and refresh tokens sent), and where the run could have
// written them: the files of its folders and the texts its windows showed.
#include "support/fixture_server.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

namespace end_to_end_testing {

// Every secret the run handled, as the fixture's journal recorded them, with `typed` (passwords
// typed on screen) besides.
inline QStringList secretsOf(testing_support::FixtureServer &server, QStringList typed = {QStringLiteral("not-the-password")})
{
    QStringList secrets = std::move(typed);
    for (const QJsonValue &call : server.journal()) {
        const QJsonObject entry = call.toObject();
        const QString bearer = entry["metadata"].toObject()["authorization"].toString();
        if (bearer.startsWith(QLatin1String("Bearer ")))
            secrets << bearer.mid(7);
        const QJsonObject request = entry["request"].toObject();
        for (const char *key : {"code", "refresh_token", "access_token", "AuthorizationCode", "Code", "password"})
            if (request[key].isString() && request[key].toString().size() >= 6)
                secrets << request[key].toString();
    }
    secrets.removeDuplicates();
    return secrets;
}

// The files under `folder` whose bytes hold one of `secrets`, with the secret found.
inline QStringList filesHolding(const QString &folder, const QStringList &secrets, const QString &nameFilter = QString())
{
    QStringList found;
    QDirIterator files(folder, nameFilter.isEmpty() ? QStringList() : QStringList{nameFilter}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString &secret : secrets)
            if (bytes.contains(secret.toUtf8()))
                found << file.fileName() + ": " + secret.left(6) + "…";
    }
    return found;
}

// The texts the visible windows show now: labels, buttons, text boxes (not those that hide
// their text as a password box does), combo boxes, the rows of item views, tool tips and titles.
inline QStringList textsOnScreen()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> widgets = top->findChildren<QWidget *>();
        widgets.prepend(top);
        for (QWidget *widget : widgets) {
            if (!widget->isVisible())
                continue;
            texts << widget->toolTip() << widget->windowTitle();
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
            else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
                if (line->echoMode() == QLineEdit::Normal)
                    texts << line->text() << line->placeholderText();
            } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
                texts << plain->toPlainText();
            else if (auto *rich = qobject_cast<QTextEdit *>(widget))
                texts << rich->toPlainText();
            else if (auto *combo = qobject_cast<QComboBox *>(widget))
                texts << combo->currentText();
            else if (auto *items = qobject_cast<QAbstractItemView *>(widget); items && items->model()) {
                const QAbstractItemModel *model = items->model();
                for (int row = 0; row < std::min(model->rowCount(items->rootIndex()), 500); ++row)
                    for (int column = 0; column < model->columnCount(items->rootIndex()); ++column) {
                        const QModelIndex index = model->index(row, column, items->rootIndex());
                        texts << index.data(Qt::DisplayRole).toString() << index.data(Qt::ToolTipRole).toString();
                    }
            }
        }
    }
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// The texts of `texts` that hold one of `secrets`, each with the secret's first characters.
inline QStringList textsHolding(const QStringList &texts, const QStringList &secrets)
{
    QStringList found;
    for (const QString &text : texts)
        for (const QString &secret : secrets)
            if (text.contains(secret))
                found << text.left(80) + " (" + secret.left(6) + "…)";
    return found;
}

} // namespace end_to_end_testing
