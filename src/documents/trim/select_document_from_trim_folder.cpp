/*
 * Builds a page with one folder input above a Cancel and Select bar and remembers the folder
 * picked last. A pick in the input comes back through choose(), which stores it as a
 * document-container key and writes that key into the input again. The input is made inside the
 * notification scope's builder, so m_input stays null until that builder has run. Cancel does
 * nothing but call the function given to the constructor; ending the dialog is left to that
 * function.
 */
#include "documents/trim/select_document_from_trim_folder.h"

#include "documents/trim/trim_page_parts.h"

#include "form/hierarchy_inputs.h"
#include "meta/keys/object_key.h"
#include "widgets/buttons/buttons_bar.h"
#include "widgets/notifications/notification_scope.h"

#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace documents::trim {

miravolt_api::ObjectKey SelectDocumentFromTrimFolder::rootKey()
{
    // When the lookup has no root key for document containers, a key with the string value "/"
    // stands in, so callers get a key either way.
    return meta::rootObjectKeyForType(miravolt_api::ObjectType_DocumentContainer)
        .value_or(meta::objectKeyFor(miravolt_api::ObjectType_DocumentContainer, {.stringValue = "/"}));
}

SelectDocumentFromTrimFolder::SelectDocumentFromTrimFolder(std::function<void()> cancel, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SelectDocumentFromTrimFolder"));
    // A child widget does not fill its own background by default, so the white Window colour set
    // below would not show without this.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The builder and the input's callback both test this guarded pointer; once the page is gone,
    // the builder returns an empty body and a pick is ignored.
    QPointer<SelectDocumentFromTrimFolder> self(this);
    auto *scope = new widgets::NotificationScope({.builder = [self](QWidget *parent) -> QWidget * {
        auto *body = new QWidget(parent);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(12, 12, 12, 12);
        if (self) {
            self->m_input = new form::SimpleHierarchyInput(
                [self](const miravolt_api::ObjectKey &node) {
                    if (self)
                        self->choose(node);
                },
                rootKey(), rootKey(), {});
            self->m_input->setObjectName(QStringLiteral("trimFolderInput"));
            column->addWidget(labelledField(QStringLiteral("Trim document"), self->m_input, body));
        }
        column->addStretch(1);
        return body;
    }},
                                                 this);
    layout->addWidget(scope, 1);
    // "Select" has nothing to do yet: it is shown, and always disabled.
    m_bar = widgets::BuildButtonsBar({{QStringLiteral("Cancel"), widgets::ButtonType::secondary,
                                       [cancel = std::move(cancel)] {
                                           if (cancel)
                                               cancel();
                                       }},
                                      {QStringLiteral("Select"), widgets::ButtonType::primary, {}, false}},
                                     this);
    m_bar->setObjectName(QStringLiteral("trimFolderButtons"));
    layout->addWidget(m_bar);
}

void SelectDocumentFromTrimFolder::choose(const miravolt_api::ObjectKey &node)
{
    // Makes a new key from the node's string value alone, so the stored key has the container type
    // whatever type the node carried.
    m_chosen = meta::objectKeyFor(miravolt_api::ObjectType_DocumentContainer, {.stringValue = node.stringvalue()});
    if (m_input)
        m_input->setValue(*m_chosen);
}

} // namespace documents::trim

#include "moc_select_document_from_trim_folder.cpp"
