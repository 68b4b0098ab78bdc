#pragma once

// Small value types of the shell: the identity key of the expansion panel list and the text
// forms of the tab view's display modes.

#include <QHashFunctions>
#include <QString>

#include <string>
#include <type_traits>
#include <typeinfo>

namespace shell {

// How the desktop tab view shows the close buttons and sizes its tabs.
enum class CloseButtonVisibilityMode { always };
enum class TabWidthBehavior { equal };

QString toString(CloseButtonVisibilityMode mode);
QString toString(TabWidthBehavior behavior);

namespace detail {

template <typename T>
inline constexpr bool isText = std::is_same_v<T, QString> || std::is_same_v<T, std::string>;

template <typename T>
QString valueText(const T &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value;
    else if constexpr (std::is_same_v<T, std::string>)
        return QString::fromStdString(value);
    else
        return QString::number(value);
}

template <typename T>
QString keyForm(const T &value)
{
    if constexpr (isText<T>)
        return "<'" + valueText(value) + "'>";
    else
        return "<" + valueText(value) + ">";
}

} // namespace detail

// A value made distinct by a salt: equal only to a key of the same type parameters with an
// equal salt and an equal value.
template <typename S, typename V>
struct SaltedKey {
    S salt;
    V value;

    QString toString() const { return "[" + detail::keyForm(salt) + " " + detail::keyForm(value) + "]"; }

    friend bool operator==(const SaltedKey &a, const SaltedKey &b) { return a.salt == b.salt && a.value == b.value; }

    template <typename S2, typename V2>
    friend bool operator==(const SaltedKey &, const SaltedKey<S2, V2> &)
    {
        return false;
    }

    friend size_t qHash(const SaltedKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, typeid(SaltedKey).hash_code(), key.salt, key.value);
    }
};

} // namespace shell
