#pragma once

#include <QRect>
#include <QSettings>
#include <QString>
#include <optional>
#include <type_traits>

// The program's settings keys, each with the type it is stored as. A new
// group of keys is one more namespace of constants below; Settings reads and
// writes any of them.
template <typename T>
struct SettingKey {
    const char *name;
    QString key() const { return QLatin1String(name); }
};

// A key followed by a decimal index, such as "tvColumnWidth4".
template <typename T>
struct IndexedSettingKey {
    const char *prefix;
    QString key(int index) const { return QLatin1String(prefix) + QString::number(index); }
};

namespace WindowSettings {
inline constexpr SettingKey<QRect> geometry{"geometry"};
inline constexpr SettingKey<int> state{"state"};
// Indexed by the field's settings index (its column number minus 1).
inline constexpr IndexedSettingKey<int> columnWidth{"tvColumnWidth"};
inline constexpr IndexedSettingKey<bool> columnHidden{"tvisColumnHidden"};
} // namespace WindowSettings

// The settings store under the organisation and application names.
class Settings
{
public:
    Settings() = default;

    // Absent keys give nothing; a stored text that is not of the key's type
    // gives that type's conversion (0 for a number, as QVariant converts).
    template <typename T>
    std::optional<T> value(const SettingKey<T> &key) const { return read<T>(key.key()); }
    template <typename T>
    std::optional<T> value(const IndexedSettingKey<T> &key, int index) const { return read<T>(key.key(index)); }

    template <typename T>
    void setValue(const SettingKey<T> &key, const T &value) { write(key.key(), value); }
    template <typename T>
    void setValue(const IndexedSettingKey<T> &key, int index, const T &value) { write(key.key(index), value); }

private:
    // Flags are stored as the integers 1 and 0.
    template <typename T>
    void write(const QString &key, const T &value)
    {
        if constexpr (std::is_same_v<T, bool>)
            m_store.setValue(key, value ? 1 : 0);
        else
            m_store.setValue(key, value);
    }

    template <typename T>
    std::optional<T> read(const QString &key) const
    {
        if (!m_store.contains(key))
            return std::nullopt;
        return m_store.value(key).value<T>();
    }

    QSettings m_store;
};
