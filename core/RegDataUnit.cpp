#include "core/RegDataUnit.h"

#include "platform/Protector.h"

namespace {

const char* typeName(Registry::Type type)
{
    switch (type) {
    case Registry::Type::String:
        return "a string";
    case Registry::Type::Integer:
        return "an integer";
    case Registry::Type::Binary:
        return "binary data";
    }
    return "unknown";
}

// The stored value when it has the expected type; nullopt when absent.
std::optional<Registry::Value> typed(const Registry* registry, const QString& section,
                                     const QString& name, Registry::Type expected)
{
    if (!registry)
        throw TRegError("Settings store not available");
    auto v = registry->value(TReg::KeyPath(section), name);
    if (v && v->type != expected)
        throw TRegError(QStringLiteral("Invalid data type for '%1' in '%2': stored as %3, read "
                                       "as %4")
                            .arg(name, TReg::KeyPath(section), QLatin1String(typeName(v->type)),
                                 QLatin1String(typeName(expected)))
                            .toStdString());
    return v;
}

} // namespace

TReg::TReg(const MemberContext& ctx) : m_ctx(ctx) {}

QString TReg::RootPath()
{
    return QStringLiteral("\\Software\\Halvane\\KIV Messenger\\");
}

QString TReg::KeyPath(const QString& section)
{
    return RootPath() + section;
}

QString TReg::ReadString(const QString& section, const QString& name, const QString& def) const
{
    const auto v = typed(m_ctx.registry, section, name, Registry::Type::String);
    return v ? v->text : def;
}

int TReg::ReadInteger(const QString& section, const QString& name, int def) const
{
    return ReadOptionalInteger(section, name).value_or(def);
}

std::optional<int> TReg::ReadOptionalInteger(const QString& section, const QString& name) const
{
    const auto v = typed(m_ctx.registry, section, name, Registry::Type::Integer);
    if (!v)
        return std::nullopt;
    return v->number;
}

bool TReg::ReadBool(const QString& section, const QString& name, bool def) const
{
    const auto v = ReadOptionalInteger(section, name);
    return v ? *v != 0 : def;
}

bool TReg::IsStoredInClear(const QString& section, const QString& name) const
{
    if (!m_ctx.registry)
        return false;
    const auto v = m_ctx.registry->value(KeyPath(section), name);
    return v && v->type == Registry::Type::String;
}

QString TReg::ReadProtected(const QString& section, const QString& name, const QString& def) const
{
    if (IsStoredInClear(section, name))
        return m_ctx.registry->value(KeyPath(section), name)->text;
    const auto v = typed(m_ctx.registry, section, name, Registry::Type::Binary);
    if (!v || !m_ctx.protector)
        return def;
    // Another user's blob, or a damaged one: the member is asked for it again.
    return m_ctx.protector->unprotect(v->bytes).value_or(def);
}

void TReg::Write(const QString& section, const QString& name, const Registry::Value& value)
{
    if (!m_ctx.registry)
        throw TRegError("Settings store not available");
    if (!m_ctx.registry->setValue(KeyPath(section), name, value))
        throw TRegError(
            QStringLiteral("Cannot write '%1' in '%2'").arg(name, KeyPath(section)).toStdString());
}

void TReg::WriteString(const QString& section, const QString& name, const QString& value)
{
    Write(section, name, Registry::Value::ofString(value));
}

void TReg::WriteInteger(const QString& section, const QString& name, int value)
{
    Write(section, name, Registry::Value::ofInteger(value));
}

void TReg::WriteBool(const QString& section, const QString& name, bool value)
{
    Write(section, name, Registry::Value::ofInteger(value ? 1 : 0));
}

void TReg::WriteProtected(const QString& section, const QString& name, const QString& text)
{
    const QByteArray blob = m_ctx.protector ? m_ctx.protector->protect(text) : QByteArray();
    // Never fall back to the clear text.
    if (blob.isEmpty())
        throw TRegError(QStringLiteral("Cannot protect '%1' in '%2'")
                            .arg(name, KeyPath(section))
                            .toStdString());
    Write(section, name, Registry::Value::ofBinary(blob));
}

void TReg::WriteFont(const QString& section, const QString& prefix, const RegFont& font)
{
    WriteString(section, prefix + QStringLiteral("face"), font.face);
    WriteString(section, prefix + QStringLiteral("color"), font.color);
    WriteInteger(section, prefix + QStringLiteral("size"), font.size);
    WriteInteger(section, prefix + QStringLiteral("style"),
                 (font.bold ? 1 : 0) | (font.italic ? 2 : 0));
}

bool TReg::HasWebCamKey() const
{
    return m_ctx.registry && m_ctx.registry->keyExists(KeyPath(QStringLiteral("WebCam")));
}

bool TReg::HasPublicKey() const
{
    return m_ctx.registry && m_ctx.registry->keyExists(KeyPath(QStringLiteral("Public")));
}

// Window placement: the main window by its name, the other remembered windows by class name.
namespace {
const QString mainKey = QStringLiteral("frmMain");
}

WindowPlacement TReg::LoadMainPlacement() const
{
    WindowPlacement p;
    p.left = ReadOptionalInteger(mainKey, QStringLiteral("Left"));
    p.top = ReadOptionalInteger(mainKey, QStringLiteral("Top"));
    p.height = ReadOptionalInteger(mainKey, QStringLiteral("Height"));
    // Any stored coordinate means the window opens at its own place.
    p.centered = !p.left && !p.top && !p.height;
    return p;
}

void TReg::SaveMainPlacement(const WindowPlacement& p)
{
    if (p.state == WindowPlacement::State::Minimised)
        return;
    if (p.left)
        WriteInteger(mainKey, QStringLiteral("Left"), *p.left);
    if (p.top)
        WriteInteger(mainKey, QStringLiteral("Top"), *p.top);
    if (p.height)
        WriteInteger(mainKey, QStringLiteral("Height"), *p.height);
}

WindowPlacement TReg::LoadFormSize(const QString& className) const
{
    WindowPlacement p;
    if (ReadBool(className, QStringLiteral("MaxState"), false)) {
        p.state = WindowPlacement::State::Maximised;
        return p;
    }
    p.width = ReadOptionalInteger(className, QStringLiteral("Width"));
    p.height = ReadOptionalInteger(className, QStringLiteral("Height"));
    return p;
}

void TReg::SaveFormSize(const QString& className, const WindowPlacement& p)
{
    switch (p.state) {
    case WindowPlacement::State::Minimised:
        return;
    case WindowPlacement::State::Maximised:
        // The size of the last normal close stays for the next normal open.
        WriteBool(className, QStringLiteral("MaxState"), true);
        return;
    case WindowPlacement::State::Normal:
        WriteBool(className, QStringLiteral("MaxState"), false);
        if (p.width)
            WriteInteger(className, QStringLiteral("Width"), *p.width);
        if (p.height)
            WriteInteger(className, QStringLiteral("Height"), *p.height);
        return;
    }
}

WindowPlacement TReg::LoadFormPosition(const QString& className) const
{
    WindowPlacement p;
    if (ReadBool(className, QStringLiteral("Center"), false)) {
        p.centered = true;
        return p;
    }
    p.left = ReadOptionalInteger(className, QStringLiteral("Left"));
    p.top = ReadOptionalInteger(className, QStringLiteral("Top"));
    return p;
}

void TReg::SaveFormPosition(const QString& className, const WindowPlacement& p)
{
    if (p.state == WindowPlacement::State::Minimised)
        return;
    WriteBool(className, QStringLiteral("Center"), false);
    if (p.left)
        WriteInteger(className, QStringLiteral("Left"), *p.left);
    if (p.top)
        WriteInteger(className, QStringLiteral("Top"), *p.top);
}
