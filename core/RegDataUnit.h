#pragma once

#include "core/MemberContext.h"
#include "platform/Registry.h"

#include <QString>
#include <optional>
#include <stdexcept>

// A settings fault as an exception, for callers that want to raise one; TReg itself never
// throws it: it logs the fault and goes on.
class TRegError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A font as the settings keep it; the colour is colour text ("clBlack", "$00966100").
struct RegFont
{
    QString face;
    QString color;
    int size = 10;
    bool bold = false;
    bool italic = false;
};

// Where a window opens or closed, without the window itself. After a load the window applies
// what is set: centred, maximised, or the coordinates present (the rest stay as designed).
struct WindowPlacement
{
    enum class State
    {
        Normal,
        Minimised,
        Maximised
    };

    bool centered = false;
    std::optional<int> left, top, width, height;
    State state = State::Normal;
};

// Typed access to the settings under "\Software\Halvane\KIV Messenger\<section>". Nothing is
// cached: every read goes to the store. A missing value reads as its default, and so does a
// value stored with another type, which is logged once ("Settings: <section>\<name>: …"); a
// write the store refuses is logged and reported false. So a bad value or a failing store
// never stops a feature.
class TReg
{
public:
    // Faults go to `log`, else to the context's log.
    explicit TReg(const MemberContext& ctx, LogFunction log = {});

    const MemberContext& Context() const { return m_ctx; }

    static QString RootPath(); // "\Software\Halvane\KIV Messenger\"
    static QString KeyPath(const QString& section);

    QString ReadString(const QString& section, const QString& name, const QString& def) const;
    int ReadInteger(const QString& section, const QString& name, int def) const;
    bool ReadBool(const QString& section, const QString& name, bool def) const;
    // The protected text; a plain string (an earlier installation) is the text itself; a blob
    // that does not open reads as the default.
    QString ReadProtected(const QString& section, const QString& name, const QString& def) const;
    // True when a value that should be protected is stored as a plain string.
    bool IsStoredInClear(const QString& section, const QString& name) const;

    // Each write is true when stored.
    bool WriteString(const QString& section, const QString& name, const QString& value);
    bool WriteInteger(const QString& section, const QString& name, int value);
    bool WriteBool(const QString& section, const QString& name, bool value);
    bool WriteProtected(const QString& section, const QString& name, const QString& text);
    // prefix + "face", "color", "size", "style" (1 bold, 2 italic, 3 both, 0 neither).
    bool WriteFont(const QString& section, const QString& prefix, const RegFont& font);

    bool HasWebCamKey() const;
    bool HasPublicKey() const;

    // Key "frmMain": Left, Top, Height; centred when none is stored.
    WindowPlacement LoadMainPlacement() const;
    bool SaveMainPlacement(const WindowPlacement& p);
    // Key = the window's class name: MaxState, Width, Height.
    WindowPlacement LoadFormSize(const QString& className) const;
    bool SaveFormSize(const QString& className, const WindowPlacement& p);
    // Key = the window's class name: Center, Left, Top.
    WindowPlacement LoadFormPosition(const QString& className) const;
    bool SaveFormPosition(const QString& className, const WindowPlacement& p);

private:
    std::optional<int> ReadOptionalInteger(const QString& section, const QString& name) const;
    std::optional<Registry::Value> Typed(const QString& section, const QString& name,
                                         Registry::Type expected) const;
    bool Write(const QString& section, const QString& name, const Registry::Value& value);
    void Report(const QString& section, const QString& name, const QString& fault) const;

    const MemberContext& m_ctx;
    LogFunction m_log;
};
