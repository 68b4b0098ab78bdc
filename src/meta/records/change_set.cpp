/*
 * Builds two protobuf messages from the pending changes of one record, running the same routine
 * once for stored values and once for new ones. Both are made on first request and kept in mutable
 * members, so the getters can stay const. Names of fields the message lacks are gathered only by
 * the run over stored values, which is why asking for skipped or sent names starts that run.
 */
#include "meta/records/change_set.h"

#include "meta/log/console.h"
#include "meta/records/proto_data.h"
#include "meta/records/proto_path.h"
#include "meta/records/record_error_sender.h"

#include <algorithm>

namespace meta {

ChangeSet::ChangeSet(miravolt_api::ObjectKey objectKey, Record record, Factory factory)
    : m_objectKey(std::move(objectKey)), m_record(std::move(record)), m_factory(std::move(factory)),
      m_changes(m_record.changes().names())
{
}

const Result<ChangeSet::MessagePtr> &ChangeSet::original() const
{
    // A failed result is kept as well, so its error is posted once and not at every call.
    if (!m_original)
        m_original = build(false, &m_skipped);
    return *m_original;
}

const Result<ChangeSet::MessagePtr> &ChangeSet::updated() const
{
    if (!m_updated)
        m_updated = build(true, nullptr);
    return *m_updated;
}

const std::vector<std::string> &ChangeSet::skipped() const
{
    // Called for its side effect of filling m_skipped. If that build failed, the list holds just
    // the names met before the failing field.
    original();
    return m_skipped;
}

std::vector<std::string> ChangeSet::sentChanges() const
{
    const std::vector<std::string> &left = skipped();
    std::vector<std::string> sent;
    for (const std::string &name : m_changes) {
        if (std::find(left.begin(), left.end(), name) == left.end())
            sent.push_back(name);
    }
    return sent;
}

Result<ChangeSet::MessagePtr> ChangeSet::build(bool updates, std::vector<std::string> *skipped) const
{
    std::unique_ptr<google::protobuf::Message> message = m_factory();
    for (const auto &[name, change] : m_record.changes().entries()) {
        // Left at its default when nothing is stored; the write below is still tried, so a path
        // the message lacks is noticed for such a field too.
        LooseValue plain;
        if (updates) {
            const auto *update = dynamic_cast<const Update *>(change.get());
            if (!update)
                continue;
            plain = update->value()->loosePayload();
        } else if (const ValuePtr stored = m_record.fields()[name]) {
            plain = stored->loosePayload();
        }
        // Exceptions from the conversion become error results here, so they pass through the same
        // handling as a failed write.
        const Result<> written = [&]() -> Result<> {
            try {
                return trySetProtoValueForTagName(*message, name, toProtoData(plain));
            } catch (...) {
                return Err::coerce(std::current_exception());
            }
        }();
        if (written.isSuccess())
            continue;
        const std::string text = written.error()->message().value_or("");
        // The wording of the error decides: a text containing "missing" skips the field, anything
        // else gives up the whole message, including fields already written.
        if (text.find("missing") != std::string::npos) {
            consolePrint("change_set: field " + name + " could not be set in " + message->GetDescriptor()->name() +
                         ", err: " + text);
            if (skipped)
                skipped->push_back(name);
            continue;
        }
        sendRecordError(RecordKey(RecordType::Object, m_objectKey), written.error());
        return written.error();
    }
    return Result<MessagePtr>::success(MessagePtr(std::move(message)));
}

std::string ChangeSet::toString() const
{
    std::string text = m_factory()->GetDescriptor()->name() + "({";
    bool first = true;
    for (const auto &[name, change] : m_record.changes().entries()) {
        text += (first ? "" : ", ") + name + ": " + change->toString();
        first = false;
    }
    return text + "})";
}

} // namespace meta
