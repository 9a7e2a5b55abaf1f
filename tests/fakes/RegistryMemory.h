#pragma once

#include "platform/Registry.h"
#include "platform/RegistryStore.h"

#include <QStringList>

// The settings store in memory, with the real store's rules (case-insensitive names, parents
// made on write, keys without values).
//   registry.setValue(TReg::KeyPath("User"), "Rating", Registry::Value::ofInteger(3));
//   registry.failWrites = true;   // every write now fails, as on a read-only store
//   registry.writes               // number of successful writes and key creations
//   registry.written              // "key\name" of each value written, in order
class RegistryMemory : public Registry
{
public:
    bool keyExists(const QString& key) const override;
    std::optional<Value> value(const QString& key, const QString& name) const override;
    bool setValue(const QString& key, const QString& name, const Value& value) override;
    bool createKey(const QString& key) override;
    bool deleteValue(const QString& key, const QString& name) override;

    RegistryStore& store() { return m_store; }

    bool failWrites = false;
    int writes = 0;
    QStringList written;

private:
    RegistryStore m_store;
};
