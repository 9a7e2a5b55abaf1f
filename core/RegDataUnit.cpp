/*
 * Reads and writes the member's settings in the context's registry, one typed value at a time, and
 * keeps fonts and window placements as groups of such values. Reads go through Typed, which yields
 * a value only when it exists with the expected type. Writes go through Write. Faults from both go
 * to Report, which logs each value and fault once per context. Protected text is sealed by the
 * context's protector before it is stored and opened again on read. Each placement load has a
 * matching save under the same window key, and minimised windows are never saved.
 */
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

} // namespace

TReg::TReg(const MemberContext& ctx, LogFunction log) : m_ctx(ctx), m_log(std::move(log)) {}

// Once per value and kind of fault for the member, however often the value is read.
void TReg::Report(const QString& section, const QString& name, const QString& fault) const
{
    // Section path and name are lowercased, so case variants of one value share a record. The
    // fault text is part of the key, so a type fault and a write fault on the same value are each
    // logged once. The set lives in the context, so every TReg on that context shares it.
    const QString key = KeyPath(section).toLower() + '\\' + name.toLower() + '|' + fault;
    if (m_ctx.reportedSettings.contains(key))
        return;
    m_ctx.reportedSettings.insert(key);
    // With neither log set, the fault is still marked as reported but written nowhere.
    const LogFunction& log = m_log ? m_log : m_ctx.log;
    if (log)
        log(QStringLiteral("Settings: %1\\%2: %3").arg(section, name, fault));
}

// The stored value when it has the expected type; nullopt when absent or of another type.
std::optional<Registry::Value> TReg::Typed(const QString& section, const QString& name,
                                           Registry::Type expected) const
{
    if (!m_ctx.registry)
        return std::nullopt;
    auto v = m_ctx.registry->value(KeyPath(section), name);
    // An absent value passes through as nullopt without a report; only a present value of the
    // wrong type is logged.
    if (v && v->type != expected) {
        Report(section, name,
               QStringLiteral("Invalid data type for '%1' in '%2': stored as %3, read as %4; "
                              "the default is used")
                   .arg(name, KeyPath(section), QLatin1String(typeName(v->type)),
                        QLatin1String(typeName(expected))));
        return std::nullopt;
    }
    return v;
}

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
    const auto v = Typed(section, name, Registry::Type::String);
    return v ? v->text : def;
}

int TReg::ReadInteger(const QString& section, const QString& name, int def) const
{
    return ReadOptionalInteger(section, name).value_or(def);
}

std::optional<int> TReg::ReadOptionalInteger(const QString& section, const QString& name) const
{
    const auto v = Typed(section, name, Registry::Type::Integer);
    if (!v)
        return std::nullopt;
    return v->number;
}

bool TReg::ReadBool(const QString& section, const QString& name, bool def) const
{
    const auto v = ReadOptionalInteger(section, name);
    // Any nonzero integer reads true (a stored 2 is true); a string "1" reads as def, after a type
    // report.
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
    // A plain string is returned without a report. Otherwise a value of a third type is reported
    // by Typed, and with no protector the default is returned.
    if (IsStoredInClear(section, name))
        return m_ctx.registry->value(KeyPath(section), name)->text;
    const auto v = Typed(section, name, Registry::Type::Binary);
    if (!v || !m_ctx.protector)
        return def;
    // Another user's blob, or a damaged one: the member is asked for it again.
    return m_ctx.protector->unprotect(v->bytes).value_or(def);
}

bool TReg::Write(const QString& section, const QString& name, const Registry::Value& value)
{
    if (m_ctx.registry && m_ctx.registry->setValue(KeyPath(section), name, value))
        return true;
    Report(section, name,
           QStringLiteral("Cannot write '%1' in '%2'").arg(name, KeyPath(section)));
    return false;
}

bool TReg::WriteString(const QString& section, const QString& name, const QString& value)
{
    return Write(section, name, Registry::Value::ofString(value));
}

bool TReg::WriteInteger(const QString& section, const QString& name, int value)
{
    return Write(section, name, Registry::Value::ofInteger(value));
}

bool TReg::WriteBool(const QString& section, const QString& name, bool value)
{
    return Write(section, name, Registry::Value::ofInteger(value ? 1 : 0));
}

bool TReg::WriteProtected(const QString& section, const QString& name, const QString& text)
{
    // Without a protector, or when protect returns nothing, no value is written and the fault is
    // reported.
    const QByteArray blob = m_ctx.protector ? m_ctx.protector->protect(text) : QByteArray();
    // Never fall back to the clear text.
    if (blob.isEmpty()) {
        Report(section, name,
               QStringLiteral("Cannot protect '%1' in '%2'").arg(name, KeyPath(section)));
        return false;
    }
    return Write(section, name, Registry::Value::ofBinary(blob));
}

bool TReg::WriteFont(const QString& section, const QString& prefix, const RegFont& font)
{
    // Every part is tried, so one failing value does not lose the others.
    bool ok = WriteString(section, prefix + QStringLiteral("face"), font.face);
    // The write call is the right operand of &=, so it still runs after an earlier part failed.
    ok &= WriteString(section, prefix + QStringLiteral("color"), font.color);
    ok &= WriteInteger(section, prefix + QStringLiteral("size"), font.size);
    ok &= WriteInteger(section, prefix + QStringLiteral("style"),
                       (font.bold ? 1 : 0) | (font.italic ? 2 : 0));
    return ok;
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
    // Each coordinate is read on its own; a missing or mistyped one stays unset. The main window
    // keeps no width.
    p.left = ReadOptionalInteger(mainKey, QStringLiteral("Left"));
    p.top = ReadOptionalInteger(mainKey, QStringLiteral("Top"));
    p.height = ReadOptionalInteger(mainKey, QStringLiteral("Height"));
    // Any stored coordinate means the window opens at its own place.
    p.centered = !p.left && !p.top && !p.height;
    return p;
}

bool TReg::SaveMainPlacement(const WindowPlacement& p)
{
    // The geometry of a minimised window is not stored; true, because nothing failed.
    if (p.state == WindowPlacement::State::Minimised)
        return true;
    bool ok = true;
    // An unset coordinate leaves the stored one in place.
    if (p.left)
        ok &= WriteInteger(mainKey, QStringLiteral("Left"), *p.left);
    if (p.top)
        ok &= WriteInteger(mainKey, QStringLiteral("Top"), *p.top);
    if (p.height)
        ok &= WriteInteger(mainKey, QStringLiteral("Height"), *p.height);
    return ok;
}

WindowPlacement TReg::LoadFormSize(const QString& className) const
{
    WindowPlacement p;
    // Returning here leaves width and height unset, so a stored size is not applied to a maximised
    // window.
    if (ReadBool(className, QStringLiteral("MaxState"), false)) {
        p.state = WindowPlacement::State::Maximised;
        return p;
    }
    p.width = ReadOptionalInteger(className, QStringLiteral("Width"));
    p.height = ReadOptionalInteger(className, QStringLiteral("Height"));
    return p;
}

bool TReg::SaveFormSize(const QString& className, const WindowPlacement& p)
{
    switch (p.state) {
    case WindowPlacement::State::Minimised:
        return true;
    case WindowPlacement::State::Maximised:
        // The size of the last normal close stays for the next normal open.
        return WriteBool(className, QStringLiteral("MaxState"), true);
    case WindowPlacement::State::Normal: {
        // MaxState is cleared first, so the next LoadFormSize reads the size written here.
        bool ok = WriteBool(className, QStringLiteral("MaxState"), false);
        if (p.width)
            ok &= WriteInteger(className, QStringLiteral("Width"), *p.width);
        if (p.height)
            ok &= WriteInteger(className, QStringLiteral("Height"), *p.height);
        return ok;
    }
    }
    return true;
}

WindowPlacement TReg::LoadFormPosition(const QString& className) const
{
    WindowPlacement p;
    // A stored Center wins over any stored Left and Top.
    if (ReadBool(className, QStringLiteral("Center"), false)) {
        p.centered = true;
        return p;
    }
    p.left = ReadOptionalInteger(className, QStringLiteral("Left"));
    p.top = ReadOptionalInteger(className, QStringLiteral("Top"));
    return p;
}

bool TReg::SaveFormPosition(const QString& className, const WindowPlacement& p)
{
    if (p.state == WindowPlacement::State::Minimised)
        return true;
    // Saving a position clears Center, so the next load takes the coordinates, including older
    // ones kept where p leaves a coordinate unset.
    bool ok = WriteBool(className, QStringLiteral("Center"), false);
    if (p.left)
        ok &= WriteInteger(className, QStringLiteral("Left"), *p.left);
    if (p.top)
        ok &= WriteInteger(className, QStringLiteral("Top"), *p.top);
    return ok;
}
