#pragma once

// A setting: an identity (kind and key) with a title, a default, an optional write-through
// setter, dependencies and the tests that say whether it is available and enabled.
// Immutable; update and load give new settings.

#include "meta/settings/id.h"
#include "meta/settings/setting_kind.h"
#include "meta/settings/setting_value.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meta {

template <SettingValueType T>
class Setting;

template <SettingValueType T>
using SettingPtr = std::shared_ptr<const Setting<T>>;

// A factory builds a new setting; the same factory always gives the same id.
template <SettingValueType T>
using SettingFactory = SettingPtr<T> (*)();

class ISetting;
using ISettingPtr = std::shared_ptr<const ISetting>;

// The identity of a setting and what holds for it whatever its value type.
class ISetting : public Id {
public:
    virtual SettingKind kind() const = 0;
    virtual const std::string &key() const = 0;
    // The kind's text, "(", the key and ")": "SettingKind.DevicePreference(show_help_text)".
    std::string id() const override { return qualifiedText(kind()) + "(" + key() + ")"; }

    virtual const std::string &title() const = 0;
    virtual const std::optional<std::string> &description() const = 0;
    virtual const std::vector<SettingFactory<bool>> &dependsOn() const = 0;
    virtual bool available() const = 0;
    virtual bool enabled() const = 0;
    virtual bool hasSetter() const = 0;

    virtual SettingValue anyValue() const = 0;
    virtual SettingValue anyDefaultValue() const = 0;
    // update() with a value of any type; SettingTypeError when it is not the setting's type.
    virtual ISettingPtr updateAny(const SettingValue &value) const = 0;
    virtual ISettingPtr updateFromJson(const nlohmann::ordered_json &json) const = 0;
    // What the persisted map holds for the setting: the default function's result with a
    // setter, else the stored value.
    virtual nlohmann::ordered_json persistedJson() const = 0;

    // "Setting(<key>) = <value>".
    std::string toString() const { return "Setting(" + key() + ") = " + settingValueText(anyValue()); }
};

// How to build a setting, field by field.
template <SettingValueType T>
struct SettingDefinition {
    using Test = std::function<bool(const Setting<T> &)>;
    using Loader = std::function<QCoro::Task<std::optional<T>>(const Setting<T> &, bool argument)>;

    SettingKind kind = SettingKind::DevicePreference;
    std::string key;
    std::function<std::optional<T>()> defaultFunction;
    // With a setter the setting keeps no value: it writes through the setter and reads back
    // through defaultFunction.
    std::function<void(const std::optional<T> &)> setter;
    std::string title;
    std::optional<std::string> description;
    std::vector<SettingFactory<bool>> dependsOn;
    Loader loader;
    std::optional<T> storedValue;
    Test enabledTest;
    Test availableTest;
};

template <SettingValueType T>
class Setting : public ISetting {
public:
    using Definition = SettingDefinition<T>;

    explicit Setting(Definition definition)
        : m_definition(std::make_shared<const Definition>(std::move(definition))),
          m_stored(m_definition->storedValue), m_loader(m_definition->loader)
    {
    }

    static SettingPtr<T> make(Definition definition) { return std::make_shared<const Setting>(std::move(definition)); }

    SettingKind kind() const override { return m_definition->kind; }
    const std::string &key() const override { return m_definition->key; }
    const std::string &title() const override { return m_definition->title; }
    const std::optional<std::string> &description() const override { return m_definition->description; }
    const std::vector<SettingFactory<bool>> &dependsOn() const override { return m_definition->dependsOn; }
    bool hasSetter() const override { return bool(m_definition->setter); }
    bool hasLoader() const { return bool(m_loader); }
    const std::optional<T> &storedValue() const { return m_stored; }

    // Runs the default function on every read.
    std::optional<T> defaultValue() const
    {
        return m_definition->defaultFunction ? m_definition->defaultFunction() : std::nullopt;
    }
    std::optional<T> value() const { return hasSetter() ? defaultValue() : m_stored; }

    bool available() const override { return !m_definition->availableTest || m_definition->availableTest(*this); }
    bool enabled() const override
    {
        if (m_definition->availableTest && !m_definition->availableTest(*this))
            return false;
        return !m_definition->enabledTest || m_definition->enabledTest(*this);
    }

    // A new plain setting (never a subclass, never with a loader): with a setter, the value
    // goes through the setter and is not kept; otherwise it is the stored value.
    SettingPtr<T> update(const std::optional<T> &value) const
    {
        if (m_definition->setter) {
            m_definition->setter(value);
            return std::shared_ptr<const Setting>(new Setting(m_definition, std::nullopt));
        }
        return std::shared_ptr<const Setting>(new Setting(m_definition, value));
    }

    // With a loader, the setting updated with what the loader gives for `argument`;
    // otherwise the setting itself.
    static QCoro::Task<SettingPtr<T>> load(SettingPtr<T> setting, bool argument)
    {
        if (!setting->m_loader)
            co_return setting;
        std::optional<T> loaded = co_await setting->m_loader(*setting, argument);
        co_return setting->update(loaded);
    }

    SettingValue anyValue() const override { return toSettingValue(value()); }
    SettingValue anyDefaultValue() const override { return toSettingValue(defaultValue()); }
    ISettingPtr updateAny(const SettingValue &value) const override { return update(settingValueAs<T>(value, id())); }
    ISettingPtr updateFromJson(const nlohmann::ordered_json &json) const override
    {
        return update(settingValueFromJson<T>(json, id()));
    }
    nlohmann::ordered_json persistedJson() const override
    {
        return settingValueJson(hasSetter() ? defaultValue() : m_stored);
    }

private:
    Setting(std::shared_ptr<const Definition> definition, std::optional<T> stored)
        : m_definition(std::move(definition)), m_stored(std::move(stored))
    {
    }

    std::shared_ptr<const Definition> m_definition;
    std::optional<T> m_stored;
    typename Definition::Loader m_loader;
};

// A factory of any setting as a registry factory.
template <auto Factory>
ISettingPtr anySetting()
{
    return Factory();
}

} // namespace meta
