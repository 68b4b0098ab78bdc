#pragma once

// The read-only rules that more than one configuration of the registry carries. Each is a
// meta::RecordRule: a function of the form's current record (null reads as an empty record);
// true means read-only.

namespace meta {
class Record;
}

namespace custom_fields {

// The action fields that stay editable on a locked action: editable without a lock, and while
// the lock is only at issue or at request approval ("Completed" or "Read Only" beside it, or
// any other lock, keeps them read-only).
bool actionFieldsReadOnlyAfterLock(const meta::Record *record);

// The request fields that stay editable on a locked request: editable without a lock; a lock
// that says "Completed" leaves them editable only while the organisation allows editing of
// completed requests ("CompletedRequestEditing"); any other lock keeps them read-only.
bool requestFieldsReadOnlyAfterLock(const meta::Record *record);

// The details of a resource: read-only once the resource is deleted, except on a labour
// resource (ObjectType_ResourceL).
bool resourceDetailsReadOnly(const meta::Record *record);

} // namespace custom_fields
