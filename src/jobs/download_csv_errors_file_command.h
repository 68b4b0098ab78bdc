#pragma once

// The rejected rows of a server job (an import, an offline download) as the API server keeps
// them: one REST request that answers CSV text. Every outcome is a value: no answer is
// cancelled ("no response"), a status outside 200 to 299 is an invalid argument carrying the
// answer's status message, and a body that is not UTF-8 text cannot be decoded. The text is
// the body's whole, a byte order mark included.

#include "meta/results/result.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

#include <string>

namespace jobs {

// The address of the error list of `jobId` on the server at `serverAddress`: the address as it
// stands (not trimmed), "/api/import/download/error_csv/" and the job id as one path segment.
QUrl errorCsvAddress(const QUrl &serverAddress, const std::string &jobId);

// What an answer gives: `status` 0 means that no answer came.
meta::Result<QString> csvErrorsFromAnswer(int status, const QByteArray &reason, const QByteArray &body);

// POSTs, without a body, to the error list of `jobId` on the current API session's server,
// trusting what that session's connection trusts, with its authorization and "Accept:
// text/csv". Prints "Status code: " and whether the status was a success.
QCoro::Task<meta::Result<QString>> downloadCsvErrorsFileCommand(std::string jobId);

// Fetches the job's error list and writes it as UTF-8 to `fileName` (joined to `folder` unless
// absolute), replacing a file there; the written path, or a failure that says why: nothing was
// fetched, the path does not lie inside `folder` or the file could not be written (each printed).
QCoro::Task<meta::Result<QString>> writeErrorListInside(std::string jobId, QString fileName, QString folder);

} // namespace jobs
