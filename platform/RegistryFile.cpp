#include "platform/RegistryFile.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr auto ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes the file's folder, private to the user when we are the one creating it.
bool makeFolder(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (QFileInfo::exists(folder))
        return true;
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, ownerFolder);
}

} // namespace

RegistryFile::RegistryFile(QString file) : m_file(std::move(file))
{
    load();
}

QString RegistryFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/KIV Messenger/registry.json");
}

void RegistryFile::load()
{
    QFile f(m_file);
    if (!f.exists())
        return;
    std::optional<RegistryStore> store;
    if (f.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            store = RegistryStore::fromJson(doc.object());
    }
    f.close();
    if (store) {
        m_store = std::move(*store);
        return;
    }
    // What we could not read may still matter to the user: it is set aside at once, so the
    // start can say where it went, and the store begins empty.
    m_corrupt = true;
    const QString bad = m_file + QStringLiteral(".bad");
    QFile::remove(bad);
    if (QFile::rename(m_file, bad)) {
        QFile::setPermissions(bad, ownerOnly);
        m_badKept = true;
        m_keptAs = bad;
    }
}

QString RegistryFile::startNote() const
{
    if (!m_corrupt)
        return {};
    if (m_keptAs.isEmpty())
        return QStringLiteral("Settings: \"%1\" could not be read; it is kept until the first "
                              "change is saved as \"%1.bad\"")
            .arg(m_file);
    return QStringLiteral("Settings: \"%1\" could not be read; kept as \"%2\"")
        .arg(m_file, m_keptAs);
}

bool RegistryFile::save(const RegistryStore& next)
{
    if (!makeFolder(m_file))
        return false;
    if (m_corrupt && !m_badKept) {
        // What we could not read may still matter to the user: keep it before replacing it.
        const QString bad = m_file + QStringLiteral(".bad");
        QFile::remove(bad);
        if (QFile::exists(m_file) && !QFile::copy(m_file, bad))
            return false;
        QFile::setPermissions(bad, ownerOnly);
        m_badKept = true;
    }
    // The temporary file is private from the start; the rename keeps its mode.
    if (!ReplaceFile(m_file, QJsonDocument(next.toJson()).toJson(QJsonDocument::Indented),
                     ownerOnly))
        return false;
    // An older file may have been created with a wider mode.
    QFile::setPermissions(m_file, ownerOnly);
    m_store = next;
    return true;
}

bool RegistryFile::keyExists(const QString& key) const
{
    return m_store.keyExists(key);
}

std::optional<Registry::Value> RegistryFile::value(const QString& key, const QString& name) const
{
    return m_store.value(key, name);
}

bool RegistryFile::setValue(const QString& key, const QString& name, const Value& value)
{
    RegistryStore next = m_store;
    return next.setValue(key, name, value) && save(next);
}

bool RegistryFile::createKey(const QString& key)
{
    if (m_store.keyExists(key))
        return true;
    RegistryStore next = m_store;
    return next.createKey(key) && save(next);
}

bool RegistryFile::deleteValue(const QString& key, const QString& name)
{
    RegistryStore next = m_store;
    if (!next.deleteValue(key, name))
        return false;
    return save(next);
}
