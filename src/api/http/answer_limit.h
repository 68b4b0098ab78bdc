#pragma once

// A bound on an answer read whole into memory: the reply is broken off as soon as it announces
// or has received more bytes than its limit, so the bytes beyond it are never held.

#include <QtGlobal>

#include <memory>
#include <string>

class QNetworkReply;

namespace api {

// Watches `reply` (from before its first bytes arrive); answers a flag that is true once the
// reply was broken off for its size. Read it when the reply has finished.
std::shared_ptr<const bool> limitAnswerBytes(QNetworkReply *reply, qint64 maxBytes);

// "The answer is larger than 64 MiB" for a limit of 64 MiB (in KiB, MiB or bytes as they divide).
std::string answerTooLargeText(qint64 maxBytes);

} // namespace api
