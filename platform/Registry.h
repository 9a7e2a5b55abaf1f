#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A per-user store of typed values under key paths such as
// "\Software\Halvane\KIV Messenger\Server". Key paths and value names compare
// case-insensitively. A key may exist with no values.
class Registry
{
public:
    enum class Type { String, Integer, Binary };

    struct Value
    {
        Type type = Type::String;
        QString text;     // Type::String
        qint32 number = 0; // Type::Integer
        QByteArray bytes; // Type::Binary

        static Value ofString(const QString& s) { return {Type::String, s, 0, {}}; }
        static Value ofInteger(qint32 n) { return {Type::Integer, {}, n, {}}; }
        static Value ofBinary(const QByteArray& b) { return {Type::Binary, {}, 0, b}; }
    };

    virtual ~Registry() = default;

    virtual bool keyExists(const QString& key) const = 0;
    virtual std::optional<Value> value(const QString& key, const QString& name) const = 0;
    // Writing creates the key and any missing parent. Returns false when the store cannot be written.
    virtual bool setValue(const QString& key, const QString& name, const Value& value) = 0;
    virtual bool createKey(const QString& key) = 0;
    virtual bool deleteValue(const QString& key, const QString& name) = 0;
};
