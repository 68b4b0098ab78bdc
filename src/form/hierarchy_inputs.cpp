#include "form/hierarchy_inputs.h"

#include "form/display_fields.h"
#include "form/field_write.h"
#include "api/document_service_client.h"
#include "api/session/version_gates.h"
#include "api/signin/current_api_client.h"
#include "meta/keys/object_key.h"
#include "meta/keys/record_key.h"
#include "meta/log/console.h"
#include "meta/metadata/form_attribute.h"
#include "meta/metadata/object_attribute.h"
#include "meta/metadata/object_type_names.h"
#include "meta/records/change_map.h"
#include "meta/records/field_state.h"
#include "meta/results/err.h"
#include "meta/settings/unknown_error_notification.h"
#include "meta/values/hierarchy_value.h"
#include "record/header_collection.h"
#include "record/offline_data.h"

#include "miravolt_software/api_v4/documents.pb.h"

#include <QScopeGuard>
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace form {

namespace {

HierarchyBrowser &installedHierarchyBrowser()
{
    static HierarchyBrowser browser;
    return browser;
}

ShowObject &installedShowObject()
{
    static ShowObject show;
    return show;
}

miravolt_api::ObjectKey keyOf(const meta::ValuePtr &value)
{
    if (const auto *hierarchy = dynamic_cast<const meta::HierarchyValue *>(value.get()); hierarchy && hierarchy->value())
        return *hierarchy->value();
    return {};
}

bool isSet(const meta::ValuePtr &value)
{
    const auto *hierarchy = dynamic_cast<const meta::HierarchyValue *>(value.get());
    return hierarchy && hierarchy->value();
}

bool sameKey(const miravolt_api::ObjectKey &a, const miravolt_api::ObjectKey &b)
{
    return a.SerializeAsString() == b.SerializeAsString();
}

void postFolderFailure(const QString &reason)
{
    auto notification = meta::UnknownErrorNotification::of(std::make_shared<const meta::Err>(
        meta::ErrStatusCode::invalid_argument, "problem creating folder: " + reason.toStdString()));
    notification.alwaysShow = true;
    meta::sendNotification(notification);
}

std::optional<QString> captionOf(const meta::FieldState &fieldState)
{
    if (const auto form = fieldState.field().formAttribute())
        return QString::fromStdString(form->caption());
    return std::nullopt;
}

} // namespace

miravolt_api::ObjectKey HierarchyInputRules::rootObjectKey(const meta::Field &field)
{
    const miravolt_api::ObjectType type = field.objectType().value_or(miravolt_api::ObjectType_None);
    if (type != miravolt_api::ObjectType_Hierarchy)
        return meta::rootObjectKeyForType(type).value_or(miravolt_api::ObjectKey());
    miravolt_api::ObjectKey key;
    key.set_objecttype(miravolt_api::ObjectType_Hierarchy);
    const auto *setField = dynamic_cast<const miravolt_api::AttributeSetField *>(field.attributeSetField().get());
    if (setField && setField->has_hierarchyvalue())
        key.set_int32value(-setField->hierarchyvalue().codelistid());
    return key;
}

miravolt_api::ObjectKey HierarchyInputRules::currentValue(const meta::FieldState &fieldState)
{
    const meta::ValuePtr value = fieldState.getCurrentValue();
    if (isSet(value))
        return keyOf(value);
    return fieldState.field().foreignObjectKey().value_or(miravolt_api::ObjectKey());
}

bool HierarchyInputRules::categoryRuleApplies(const meta::FieldState &fieldState, const miravolt_api::ObjectKey &chosen)
{
    const auto attribute = fieldState.field().objectAttribute();
    if (!attribute || attribute->path().find("CategoryID") == std::string::npos)
        return false;
    if (sameKey(chosen, currentValue(fieldState)))
        return false;
    return fieldState.record().recordKey().objectKey().objecttype() != miravolt_api::ObjectType_Defect;
}

meta::ValuePtr HierarchyInputRules::valueOf(const miravolt_api::ObjectKey &key)
{
    if (key.int32value() != 0 || !key.stringvalue().empty())
        return std::make_shared<const meta::HierarchyValue>(std::make_shared<const miravolt_api::ObjectKey>(key));
    return std::make_shared<const meta::HierarchyValue>();
}

miravolt_api::ObjectKey HierarchyInputRules::keyHandedOn(const miravolt_api::ObjectKey &node, bool offline)
{
    if (!node.stringvalue().empty() || node.int32value() > 0 || node.has_timestampvalue() || offline)
        return node;
    miravolt_api::ObjectKey empty;
    empty.set_objecttype(node.objecttype());
    return empty;
}

QString HierarchyInputRules::tooltip(const meta::FieldState *fieldState, const miravolt_api::ObjectKey &value)
{
    const std::shared_ptr<const meta::FormAttribute> form = fieldState ? fieldState->field().formAttribute() : nullptr;
    if (value.int32value() >= 1) {
        QString text = QString::fromStdString(form ? form->path() : std::string("ID")) + QStringLiteral(" : ") +
                       QString::number(value.int32value());
        if (const auto header = record::headerCollection().get(value))
            text += QLatin1Char('\n') + QString::fromStdString(header->codevalue());
        return text;
    }
    return form ? QString::fromStdString(form->caption()) : QString();
}

bool HierarchyInputRules::documentActionEnabled(const miravolt_api::ObjectKey &node, const QString &action)
{
    if (action == QLatin1String("Cancel"))
        return true;
    const std::string &path = node.stringvalue();
    return path == "/" || path.empty() || path.ends_with('/');
}

std::optional<std::string> HierarchyInputRules::newFolderPath(const std::string &parentPath, const std::string &name,
                                                              QString *reason)
{
    const QString trimmed = QString::fromStdString(name).trimmed();
    const auto refuse = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return std::nullopt;
    };
    if (parentPath.empty() || trimmed.isEmpty())
        return refuse("the folder name is empty");
    if (trimmed.contains(QLatin1Char('/')) || trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QStringLiteral("..")))
        return refuse("the folder name may not hold \"/\", \"\\\" or \"..\"");
    for (const QChar c : trimmed) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return refuse("the folder name may not hold control characters");
    }
    return parentPath + trimmed.toStdString() + "/";
}

QString HierarchyInputRules::viewObjectActionId(miravolt_api::ObjectType type)
{
    return QStringLiteral("View ") + QString::fromStdString(meta::objectTypeName(type));
}

HierarchyBrowser setHierarchyBrowser(HierarchyBrowser browser)
{
    HierarchyBrowser previous = std::move(installedHierarchyBrowser());
    installedHierarchyBrowser() = std::move(browser);
    return previous;
}

QCoro::Task<std::optional<HierarchySelection>> showHierarchyBrowser(HierarchyBrowserRequest request)
{
    const HierarchyBrowser browser = installedHierarchyBrowser();
    if (!browser)
        co_return std::nullopt;
    co_return co_await browser(std::move(request));
}

ShowObject setShowObject(ShowObject show)
{
    ShowObject previous = std::move(installedShowObject());
    installedShowObject() = std::move(show);
    return previous;
}

QCoro::Task<void> addFolder(miravolt_api::ObjectKey rootKey, std::string parentPath, std::string name)
{
    if (parentPath.empty() || QString::fromStdString(name).trimmed().isEmpty())
        co_return;
    QString reason;
    const std::optional<std::string> path = HierarchyInputRules::newFolderPath(parentPath, name, &reason);
    if (!path) {
        postFolderFailure(reason);
        co_return;
    }
    miravolt_api::AddFolderCommand command;
    command.set_path(*path);
    const meta::Result<google::protobuf::Empty> answer = co_await api::currentApiClient().call(
        [&command](const api::Api &api) { return api.documents().addFolder(command); });
    if (answer.isFailure()) {
        postFolderFailure(QString::fromStdString(answer.error()->message().value_or(std::string())));
        co_return;
    }
    miravolt_api::ObjectKey branch;
    branch.set_objecttype(miravolt_api::ObjectType_DocumentContainer);
    branch.set_stringvalue(parentPath);
    hierarchyStore()->refresh(rootKey, branch);
}

NameFolderDialog::NameFolderDialog(QWidget *parent) : QDialog(parent), m_name(new QLineEdit(this))
{
    setObjectName(QStringLiteral("NameFolderDialog"));
    setWindowTitle(QStringLiteral("Enter folder name"));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Enter folder name"), this);
    column->addWidget(title);
    m_name->setObjectName(QStringLiteral("folderName"));
    column->addWidget(m_name);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancel->setAutoDefault(false);
    ok->setAutoDefault(false);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_name, &QLineEdit::returnPressed, this, &QDialog::accept);
    m_name->setFocus(Qt::OtherFocusReason);
}

QString NameFolderDialog::name() const { return m_name->text(); }

SimpleHierarchyInput::SimpleHierarchyInput(std::function<void(const miravolt_api::ObjectKey &)> onChanged,
                                           miravolt_api::ObjectKey rootKey, miravolt_api::ObjectKey value,
                                           Options options, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_root(std::move(rootKey)), m_value(std::move(value)),
      m_options(std::move(options)), m_rootValid(meta::isObjectKeyValid(m_root)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("SimpleHierarchyInput"));
    if (!m_rootValid) {
        m_layout->setContentsMargins(20, 20, 20, 20);
        return;
    }
    m_layout->setContentsMargins(8, 0, 0, 0);
    const bool readOnly = m_options.readOnly;
    m_options.readOnly = !readOnly;
    setReadOnly(readOnly);
    rebuild();
}

void SimpleHierarchyInput::setReadOnly(bool readOnly)
{
    if (!m_rootValid || readOnly == m_options.readOnly)
        return;
    m_options.readOnly = readOnly;
    setCursor(readOnly ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(m_options.focusDriven && !readOnly ? Qt::StrongFocus : Qt::NoFocus);
}

void SimpleHierarchyInput::setValue(miravolt_api::ObjectKey value)
{
    if (meta::sameObjectKey(value, m_value))
        return;
    m_value = std::move(value);
    if (m_rootValid)
        rebuild();
}

void SimpleHierarchyInput::rebuild()
{
    auto *next = new HierarchyDisplayField(m_root, m_value, m_options.showRootObjectName, this);
    next->setProperty("displayKey", QString::number(m_counter));
    next->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(HierarchyInputRules::tooltip(m_options.fieldState, m_value));
    if (m_display) {
        m_layout->replaceWidget(m_display, next);
        m_display->hide();
        m_display->deleteLater();
    } else {
        m_layout->addWidget(next);
    }
    m_display = next;
}

void SimpleHierarchyInput::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_options.focusDriven && m_rootValid)
        showBrowser();
}

void SimpleHierarchyInput::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_options.focusDriven && m_rootValid && rect().contains(event->position().toPoint()))
        showBrowser();
    QWidget::mouseReleaseEvent(event);
}

std::vector<HierarchyAction> SimpleHierarchyInput::extraActions()
{
    std::vector<HierarchyAction> actions;
    if (m_root.objecttype() != miravolt_api::ObjectType_DocumentContainer || !api::equalOrNewerThanApiVersion("4.3.1"))
        return actions;
    QPointer<SimpleHierarchyInput> self(this);
    const miravolt_api::ObjectKey root = m_root;
    actions.push_back(HierarchyAction{
        .text = QStringLiteral("New Folder"),
        .enabled = true,
        .handler = [self, root](const std::string &path) -> std::function<void()> {
            return [self, root, path] {
                auto *dialog = new NameFolderDialog(self ? self->window() : nullptr);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, root, path] {
                    addFolder(root, path, dialog->name().toStdString());
                });
                dialog->open();
            };
        }});
    return actions;
}

QCoro::Task<void> SimpleHierarchyInput::showBrowser()
{
    QPointer<SimpleHierarchyInput> self(this);
    if (m_options.focusDriven) {
        if (!hasFocus())
            co_return;
        clearFocus();
    }
    // One question or picker at a time: a press that reaches both the input and its form row
    // gives the input the focus twice.
    if (m_showing)
        co_return;
    m_showing = true;
    const auto shown = qScopeGuard([self] {
        if (self)
            self->m_showing = false;
    });
    if (m_options.willStartEdit) {
        const WillStartEdit check = m_options.willStartEdit;
        const bool allowed = co_await check();
        if (!self || !allowed)
            co_return;
    }
    HierarchyBrowserRequest request{.context = this,
                                    .rootKey = m_root,
                                    .value = m_value,
                                    .caption = m_options.caption,
                                    .fieldState = m_options.fieldState,
                                    .readOnly = m_options.readOnly,
                                    .actions = extraActions()};
    if (m_root.objecttype() == miravolt_api::ObjectType_DocumentContainer) {
        request.actionEnabled = &HierarchyInputRules::documentActionEnabled;
        request.collapsedChildren = true;
    }
    std::optional<HierarchySelection> chosen;
    if (const HierarchyBrowser browser = installedHierarchyBrowser())
        chosen = co_await browser(std::move(request));
    if (!self)
        co_return;
    ++m_counter;
    rebuild();
    if (!chosen)
        co_return;
    const miravolt_api::ObjectKey &key = chosen->header.objectkey();
    if (chosen->action == HierarchyInputRules::viewObjectActionId(m_root.objecttype())) {
        const meta::RecordKey recordKey(meta::RecordType::Object, key, std::nullopt, std::nullopt, "");
        if (installedShowObject())
            installedShowObject()(this, meta::objectKeyString(key), recordKey);
        else
            meta::consolePrint("no route to show " + meta::objectKeyString(key));
        co_return;
    }
    if (chosen->action == QLatin1String("Select") || chosen->action == QLatin1String("Clear")) {
        if (m_onChanged)
            m_onChanged(HierarchyInputRules::keyHandedOn(key, record::offlineModeActive()));
    }
}

HierarchyInput::HierarchyInput(meta::FieldState &fieldState,
                               std::function<void(const miravolt_api::ObjectKey &)> onChanged, QWidget *parent)
    : QWidget(parent), m_fieldState(fieldState), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("HierarchyInput"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SimpleHierarchyInput::Options options;
    options.caption = captionOf(fieldState);
    options.fieldState = &fieldState;
    options.focusDriven = true;
    options.readOnly = fieldState.readOnly();
    options.willStartEdit = [this] { return recordFieldPreEditCheck(this, m_fieldState); };
    m_input = new SimpleHierarchyInput([this](const miravolt_api::ObjectKey &key) { this->onChanged(key); },
                                       HierarchyInputRules::rootObjectKey(fieldState.field()),
                                       HierarchyInputRules::currentValue(fieldState), std::move(options), this);
    layout->addWidget(m_input);
    setFocusProxy(m_input);
    m_listener = fieldState.addListener([this] {
        m_input->setReadOnly(m_fieldState.readOnly());
        m_input->setValue(HierarchyInputRules::currentValue(m_fieldState));
    });
}

HierarchyInput::~HierarchyInput()
{
    if (m_listener != -1)
        m_fieldState.removeListener(m_listener);
}

void HierarchyInput::onChanged(const miravolt_api::ObjectKey &key)
{
    if (HierarchyInputRules::categoryRuleApplies(m_fieldState, key)) {
        meta::ChangeMap changes;
        changes.set(m_fieldState.field().objectAttribute()->path(), meta::makeUpdate(HierarchyInputRules::valueOf(key)));
        changes.set("ContractorID", meta::makeCleared());
        changes.set("SubContractorID", meta::makeCleared());
        try {
            m_fieldState.performUpdates(changes);
        } catch (const std::exception &e) {
            meta::consolePrint(std::string("failed to write ") + m_fieldState.field().name() + ": " + e.what());
        }
        return;
    }
    if (m_onChanged) {
        m_onChanged(key);
        return;
    }
    writeField(m_fieldState, HierarchyInputRules::valueOf(key));
}

} // namespace form

#include "moc_hierarchy_inputs.cpp"
