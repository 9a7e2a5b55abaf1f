/*
 * Passes reads straight to the in-memory store and wraps each write, so failWrites can refuse it
 * and each successful write is counted.
 */
#include "fakes/RegistryMemory.h"

bool RegistryMemory::keyExists(const QString& key) const
{
    return m_store.keyExists(key);
}

std::optional<Registry::Value> RegistryMemory::value(const QString& key, const QString& name) const
{
    return m_store.value(key, name);
}

bool RegistryMemory::setValue(const QString& key, const QString& name, const Value& value)
{
    // With failWrites set the store is never touched, so a refused write leaves no trace.
    if (failWrites || !m_store.setValue(key, name, value))
        return false;
    ++writes;
    written << key + u'\\' + name;
    return true;
}

bool RegistryMemory::createKey(const QString& key)
{
    if (failWrites || !m_store.createKey(key))
        return false;
    ++writes;
    return true;
}

bool RegistryMemory::deleteValue(const QString& key, const QString& name)
{
    if (failWrites || !m_store.deleteValue(key, name))
        return false;
    ++writes;
    return true;
}
