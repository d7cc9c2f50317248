#pragma once

#include <QRect>
#include <QSettings>
#include <QString>
#include <optional>

// The program's settings keys, each with the type it is read as and the type
// it is written as (the window's column flags go in as the integers 1 and 0).
// A new group of keys is one more namespace of constants below, or a table
// of names (the backup's); Settings reads and writes any of them.
template <typename T, typename Stored = T>
struct SettingKey {
    const char *name;
    QString key() const { return QLatin1String(name); }
};

// A key followed by a decimal index, such as "tvColumnWidth4".
template <typename T, typename Stored = T>
struct IndexedSettingKey {
    const char *prefix;
    QString key(int index) const { return QLatin1String(prefix) + QString::number(index); }
};

namespace WindowSettings {
inline constexpr SettingKey<QRect> geometry{"geometry"};
inline constexpr SettingKey<int> state{"state"};
// Indexed by the field's settings index (its column number minus 1).
inline constexpr IndexedSettingKey<int> columnWidth{"tvColumnWidth"};
inline constexpr IndexedSettingKey<bool, int> columnHidden{"tvisColumnHidden"};
} // namespace WindowSettings

// The settings store under the organisation and application names.
class Settings
{
public:
    Settings() = default;

    // Absent keys give nothing; a stored text that is not of the key's type
    // gives that type's conversion (0 for a number, as QVariant converts).
    template <typename T, typename S>
    std::optional<T> value(const SettingKey<T, S> &key) const { return read<T>(key.key()); }
    template <typename T, typename S>
    std::optional<T> value(const IndexedSettingKey<T, S> &key, int index) const { return read<T>(key.key(index)); }

    template <typename T, typename S>
    void setValue(const SettingKey<T, S> &key, const T &value) { write(key.key(), S(value)); }
    template <typename T, typename S>
    void setValue(const IndexedSettingKey<T, S> &key, int index, const T &value) { write(key.key(index), S(value)); }

    template <typename T, typename S>
    void remove(const SettingKey<T, S> &key) { m_store.remove(key.key()); }

    // Writes what is pending now rather than when the store goes.
    void sync() { m_store.sync(); }

private:
    template <typename S>
    void write(const QString &key, const S &value) { m_store.setValue(key, QVariant::fromValue(value)); }

    template <typename T>
    std::optional<T> read(const QString &key) const
    {
        if (!m_store.contains(key))
            return std::nullopt;
        return m_store.value(key).value<T>();
    }

    QSettings m_store;
};
