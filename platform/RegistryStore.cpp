/*
 * Holds the registry as a map from case-folded key path to a Key that keeps the path's first
 * spelling and a map from folded value name to the named value. Paths are split on backslashes,
 * rejoined and folded, so every lookup goes through the same normalisation. toJson and fromJson
 * carry the tree to and from the JSON document that RegistryFile writes.
 */
#include "platform/RegistryStore.h"

#include <QJsonArray>

#include <cstdint>

namespace {

const char* const formatTag = "KIV registry 1";

// Keys the program writes are a handful of parts deep. Each part of a path makes a parent key
// that holds the path so far, so a file of one very deep path would cost the square of its
// size to read.
constexpr qsizetype MaxKeyDepth = 64;

QString typeName(Registry::Type type)
{
    switch (type) {
    case Registry::Type::String:
        return QStringLiteral("string");
    case Registry::Type::Integer:
        return QStringLiteral("integer");
    case Registry::Type::Binary:
        return QStringLiteral("binary");
    }
    // Reached only for a value outside the enumeration; it leaves the type text empty.
    return {};
}

} // namespace

QStringList RegistryStore::splitPath(const QString& key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString RegistryStore::foldedPath(const QStringList& parts)
{
    // The map key has no leading backslash: the parts Software and KIV become software\kiv.
    return fold(parts.join(QLatin1Char('\\')));
}

bool RegistryStore::keyExists(const QString& key) const
{
    const QStringList parts = splitPath(key);
    return !parts.isEmpty() && m_keys.contains(foldedPath(parts));
}

std::optional<Registry::Value> RegistryStore::value(const QString& key, const QString& name) const
{
    // An empty path folds to the empty string, which createKey never inserts, so the lookup finds
    // nothing.
    const auto k = m_keys.constFind(foldedPath(splitPath(key)));
    if (k == m_keys.cend())
        return std::nullopt;
    const auto v = k->values.constFind(fold(name));
    if (v == k->values.cend())
        return std::nullopt;
    return v->value;
}

bool RegistryStore::createKey(const QString& key)
{
    const QStringList parts = splitPath(key);
    if (parts.isEmpty())
        return false;
    // Every parent exists as a key of its own, as in the desktop registry.
    for (qsizetype n = 1; n <= parts.size(); ++n) {
        const QStringList head = parts.mid(0, n);
        const QString folded = foldedPath(head);
        // For \A\B\C this adds a, a\b and a\b\c, each in the spelling given; keys already present
        // keep their first spelling.
        if (!m_keys.contains(folded))
            m_keys.insert(folded, Key{QLatin1Char('\\') + head.join(QLatin1Char('\\')), {}});
    }
    return true;
}

bool RegistryStore::setValue(const QString& key, const QString& name, const Registry::Value& value)
{
    if (splitPath(key).isEmpty())
        return false;
    // createKey has just inserted the key, so the lookup below finds it.
    createKey(key);
    Key& k = m_keys[foldedPath(splitPath(key))];
    const QString folded = fold(name);
    // An existing value keeps the first spelling of its name but takes the new value, type
    // included.
    auto v = k.values.find(folded);
    if (v == k.values.end())
        k.values.insert(folded, NamedValue{name, value});
    else
        v->value = value;
    return true;
}

bool RegistryStore::deleteValue(const QString& key, const QString& name)
{
    const auto k = m_keys.find(foldedPath(splitPath(key)));
    // The key stays even when its last value goes.
    return k != m_keys.end() && k->values.remove(fold(name)) > 0;
}

QJsonObject RegistryStore::toJson() const
{
    QJsonArray keys;
    // QMap iterates in folded order, and a parent's path is a prefix of its children's, so each
    // parent is written before its children.
    for (const Key& k : m_keys) {
        QJsonArray values;
        for (const NamedValue& v : k.values) {
            QJsonObject o{{"name", v.name}, {"type", typeName(v.value.type)}};
            switch (v.value.type) {
            case Registry::Type::String:
                o.insert("data", v.value.text);
                break;
            case Registry::Type::Integer:
                o.insert("data", v.value.number);
                break;
            case Registry::Type::Binary:
                // Bytes go out as Base64 text, since JSON has no binary type.
                o.insert("data", QString::fromLatin1(v.value.bytes.toBase64()));
                break;
            }
            values.append(o);
        }
        keys.append(QJsonObject{{"path", k.path}, {"values", values}});
    }
    return QJsonObject{{"format", QLatin1String(formatTag)}, {"keys", keys}};
}

std::optional<RegistryStore> RegistryStore::fromJson(const QJsonObject& root)
{
    if (root.value("format").toString() != QLatin1String(formatTag) ||
        !root.value("keys").isArray())
        return std::nullopt;
    RegistryStore store;
    for (const QJsonValue& kv : root.value("keys").toArray()) {
        const QJsonObject k = kv.toObject();
        const QString path = k.value("path").toString();
        const qsizetype depth = splitPath(path).size();
        // Any bad entry rejects the whole document; an entry that is not an object reads as an
        // empty object, whose empty path has depth 0.
        if (depth == 0 || depth > MaxKeyDepth || !k.value("values").isArray())
            return std::nullopt;
        store.createKey(path);
        for (const QJsonValue& vv : k.value("values").toArray()) {
            const QJsonObject v = vv.toObject();
            const QString name = v.value("name").toString();
            const QString type = v.value("type").toString();
            const QJsonValue data = v.value("data");
            if (type == QLatin1String("string") && data.isString()) {
                // A value listed twice takes the later data.
                store.setValue(path, name, Registry::Value::ofString(data.toString()));
            } else if (type == QLatin1String("integer") && data.isDouble()) {
                const double d = data.toDouble();
                // JSON numbers arrive as doubles: 3.5 and 2147483648 are rejected, while 42.0 is
                // stored as 42.
                if (d < INT32_MIN || d > INT32_MAX || d != static_cast<qint32>(d))
                    return std::nullopt;
                store.setValue(path, name, Registry::Value::ofInteger(static_cast<qint32>(d)));
            } else if (type == QLatin1String("binary") && data.isString()) {
                // Strict decoding rejects the whole value at any character outside Base64 instead
                // of skipping it.
                auto decoded = QByteArray::fromBase64Encoding(
                    data.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    return std::nullopt;
                store.setValue(path, name, Registry::Value::ofBinary(*decoded));
            } else {
                return std::nullopt;
            }
        }
    }
    return store;
}
