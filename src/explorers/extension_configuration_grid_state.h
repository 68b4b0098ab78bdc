#pragma once

// The state of the extension configuration grids ("Client Side Extensions" and "Server Side
// Extensions") over the record field "GetExtensionConfigurations": the working copy, which
// entries each grid shows, the choices of the drop-downs and every edit. Every edit rewrites
// the whole working copy into the field (the record becomes dirty); nothing is sent until the
// page saves the record. Widget-free.

#include "meta/results/result.h"

#include "miravolt_software/api_v4/enums.pb.h"
#include "miravolt_software/api_v4/extension.pb.h"
#include "miravolt_software/api_v4/knowledgebase.pb.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meta {
class FieldState;
}

namespace explorers {

// "Lookup function", "Server extension": the enumeration name in sentence case.
QString hookTypeDisplayName(miravolt_api::HookType type);
// The object type whose name (enumeration name, or sentence-case name) the text is; None when
// none matches.
miravolt_api::ObjectType objectTypeFromName(const QString &name);
// "(s1,s2)" of the seconds since the epoch of two readings of the clock.
std::string newExtensionKeyText();

// Where a client row's Apply To points.
struct ApplyTo {
    miravolt_api::ObjectType hierarchyType = miravolt_api::ObjectType_None; // None: no input
    QString caption;
    // The key the input shows: the stored one when its number is 1 or more, else the root.
    miravolt_api::ObjectKey value;
    miravolt_api::ObjectKey root;
};

class BuildExtensionConfigurationDataTableState final : public QObject {
    Q_OBJECT
public:
    using Message = miravolt_api::GetExtensionConfigurations;
    using MessagePtr = std::shared_ptr<const Message>;
    struct Binding {
        // The field's current value; null while it has none.
        std::function<MessagePtr()> current;
        std::function<void(MessagePtr)> write;
        // Calls the listener after each change of the record; answers the unsubscriber.
        std::function<std::function<void()>(std::function<void()>)> subscribe;
    };
    struct Sources {
        // KnowledgeBaseService.ListViewFields for a list context ("Assets").
        std::function<QCoro::Task<meta::Result<miravolt_api::ViewContext>>(std::string context)> viewFields;
        std::function<QCoro::Task<meta::Result<miravolt_api::ServerExtensionHookNameList>>()> hookNames;
        // The handler of unexpected errors.
        std::function<void(meta::FailurePtr)> unexpected;
    };
    struct Options {
        // Entries of hook type Unknown are client rows (API 4.3.5 and newer).
        bool unknownIsClient = true;
        bool showResizableColumns = false;
    };

    // From API 4.4.2 the field read and written as an object value, else as an
    // ExtensionConfigurationValue.
    static Binding bindingFor(meta::FieldState &state);
    // The services of the current session and the application's error handler.
    static Sources defaultSources();
    static Options currentOptions();

    // The five object types offered, in the enumeration's order.
    static const std::vector<miravolt_api::ObjectType> &objectTypeList();
    // The hook types the client grid offers.
    static const std::vector<miravolt_api::HookType> &hookTypeList();

    // Reads the field and starts loading the view fields and the server hook names.
    BuildExtensionConfigurationDataTableState(Binding binding, Sources sources, Options options,
                                              QObject *parent = nullptr);
    ~BuildExtensionConfigurationDataTableState() override;

    const Options &options() const { return m_options; }
    bool hasValue() const { return m_hasValue; }
    const Message &extensionConfigurationList() const { return m_list; }
    // Indexes into the working copy's Extensions, in its order.
    const std::vector<int> &clientRows() const { return m_client; }
    const std::vector<int> &serverRows() const { return m_server; }
    const miravolt_api::ExtensionConfiguration &entry(int index) const { return m_list.extensions(index); }
    const std::vector<std::string> &serverHookNames() const { return m_hookNames; }

    // The view fields of the entry's type sorted by lower-cased caption; none for a Record_Task
    // or New_Form_Load hook (no Field drop-down).
    std::vector<miravolt_api::ViewField> fieldsFor(int index) const;
    std::optional<miravolt_api::ViewField> currentField(int index) const;
    ApplyTo applyToFor(int index) const;

    // The record changed: the working copy and the rows are taken again.
    void reread();

    void createNewExtension(bool server);
    void deleteEntry(int index);
    void setHookName(int index, const QString &text);
    void setHookDescription(int index, const QString &text);
    void setHookUrl(int index, const QString &text);
    void setHookType(int index, miravolt_api::HookType type);
    void setObjectType(int index, miravolt_api::ObjectType type);
    void setField(int index, const miravolt_api::ViewField &field);
    void setCopyDown(int index, bool on);
    // A key of number 0 (the root) clears the field it is stored in.
    void chooseApplyTo(int index, const miravolt_api::ObjectKey &key);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadViewFields();
    QCoro::Task<void> loadHookNames();
    void derive();
    void edit(int index, const std::function<void(miravolt_api::ExtensionConfiguration &)> &change);
    void writeBack();
    const std::vector<miravolt_api::ViewField> *viewFieldsOf(miravolt_api::ObjectType type) const;

    Binding m_binding;
    Sources m_sources;
    Options m_options;
    Message m_list;
    bool m_hasValue = false;
    std::vector<int> m_client;
    std::vector<int> m_server;
    std::vector<std::pair<miravolt_api::ObjectType, std::vector<miravolt_api::ViewField>>> m_viewFields;
    std::vector<std::string> m_hookNames;
    std::function<void()> m_unsubscribe;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace explorers
