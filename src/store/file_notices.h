#pragma once

// What the user is told about the local files, shown by the application's root whatever page
// is up (a damaged file found at start-up, a connection's data left after a sign-out).
//
// A local file that no longer reads (a database that does not open, a preference file whose
// content does not decode) is never deleted: it is renamed aside, next to where it was, as
// "<name>.<UTC time>.damaged", the client starts on a fresh file, and the user is told once
// what was set aside and what of it could be kept.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct FileNotice {
    std::string title;
    std::string message;
};

using FileNoticePresenter = std::function<void(const FileNotice &notice)>;

// Hands `notice` to the presenter in force; until one is installed notices wait, in order,
// the first 16 of them (each is printed).
void tellFileNotice(FileNotice notice);
// Installs `presenter` (empty: notices wait again), hands it every notice that waited, and
// answers the previous one.
FileNoticePresenter setFileNoticePresenter(FileNoticePresenter presenter);

// Renames `path` aside, and with it each companion file (`path` followed by one of
// `companionSuffixes`, such as "-journal") that exists, under the same new name followed by its
// suffix. Answers the new path of `path`; none, with `error` set, when it could not be renamed
// (the file then stays where it was).
std::optional<QString> setFileAside(const QString &path, QString &error,
                                    const std::vector<QString> &companionSuffixes = {});

// The copies of `path` set aside so far, with their companions: what a deletion of the file's
// data (a sign-out) deletes as well.
std::vector<QString> asideCopiesOf(const QString &path);

// Tells the user that a file was set aside (the title "A damaged file was set aside").
void tellFileSetAside(const std::string &message);

} // namespace store
