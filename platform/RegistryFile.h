#pragma once

#include "platform/Registry.h"
#include "platform/RegistryStore.h"

#include <QString>

// The settings store on Linux: one JSON file per user, read once when made and written again,
// atomically and readable by its owner only, at every change. A file that cannot be read as
// a store leaves the store empty; it is renamed "<file>.bad" at once (or, when that fails,
// copied there before the first write replaces it).
class RegistryFile : public Registry
{
public:
    explicit RegistryFile(QString file);

    // ~/.config/KIV Messenger/registry.json (the user's config folder).
    static QString defaultPath();

    bool keyExists(const QString& key) const override;
    std::optional<Value> value(const QString& key, const QString& name) const override;
    bool setValue(const QString& key, const QString& name, const Value& value) override;
    bool createKey(const QString& key) override;
    bool deleteValue(const QString& key, const QString& name) override;

    const QString& file() const { return m_file; }
    // True when the file existed but could not be read as a store.
    bool wasCorrupt() const { return m_corrupt; }
    // For the error log at start: "Settings: "<file>" could not be read; kept as "<file>.bad"";
    // empty when the file was read or did not exist.
    QString startNote() const;

private:
    void load();
    bool save(const RegistryStore& next);

    QString m_file;
    RegistryStore m_store;
    bool m_corrupt = false;
    bool m_badKept = false;
    QString m_keptAs;
};
