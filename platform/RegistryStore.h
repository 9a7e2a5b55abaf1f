#pragma once

#include "platform/Registry.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

// The in-memory tree behind every Registry: keys by path, values by name, both compared
// case-insensitively and kept in their first spelling. Writing to a key creates its parents.
// RegistryFile keeps one on disk; the tests' RegistryMemory keeps one in memory.
class RegistryStore
{
public:
    // "\Software\Halvane\KIV Messenger\Server\" and "software\halvane\kiv messenger\server"
    // name the same key; empty parts between backslashes are ignored.
    static QStringList splitPath(const QString& key);

    bool keyExists(const QString& key) const;
    std::optional<Registry::Value> value(const QString& key, const QString& name) const;
    // False (and nothing done) for an empty key path.
    bool setValue(const QString& key, const QString& name, const Registry::Value& value);
    bool createKey(const QString& key);
    // False when there was no such value.
    bool deleteValue(const QString& key, const QString& name);

    // Value names of a key in their stored spelling (for inspection in tests and tools).
    bool isEmpty() const { return m_keys.isEmpty(); }

    QJsonObject toJson() const;
    // Nullopt when the document is not a store of this format.
    static std::optional<RegistryStore> fromJson(const QJsonObject& root);

private:
    struct NamedValue
    {
        QString name;
        Registry::Value value;
    };
    struct Key
    {
        QString path;                     // first spelling, "\A\B\C"
        QMap<QString, NamedValue> values; // by folded name
    };

    static QString fold(const QString& s) { return s.toCaseFolded(); }
    static QString foldedPath(const QStringList& parts);

    QMap<QString, Key> m_keys; // by folded path
};
