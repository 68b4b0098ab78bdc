#pragma once

// The screen of the command form page: a record page (form::RecordPage) over the page's record
// key and record model, titled with the page's title, whose submit is the page's.

#include <memory>

class QWidget;

namespace commands {

class CommandForRecordModelPage;

// Built in `parent`; `inDialog` when a dialog holds it (the title is then white, and without a
// button bar of its own the page shows "Cancel" and its submit button).
QWidget *buildCommandFormPage(QWidget *parent, std::shared_ptr<const CommandForRecordModelPage> page, bool inDialog);

} // namespace commands
