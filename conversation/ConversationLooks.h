#pragma once

#include "conversation/FontSpec.h"
#include "core/IniDocument.h"
#include "core/MemberContext.h"

#include <QString>
#include <optional>

// The fonts and themes of one conversation window (private chat, room or private message),
// widget-free: the settings under "Fonts", the themes file "themes.kiv", the own font, the
// incoming font and the OverRide rules. The window holds one ConversationLooks, draws with
// its fonts and carries out the BackgroundChange that a theme returns on its view.

enum class ConversationKind
{
    PrivateChat,
    PrivateMessage,
    Room
};

// "PM" for the private chat and private message windows, "Chat" for the room window.
QString OwnFontPrefix(ConversationKind kind);

// How the view's background picture fills it.
enum class BackgroundMode
{
    None, // no picture shown
    Centered,
    Tiled,
    Stretched
};

// The ImgStyle of a theme: 0 centred, 1 tiled, 2 stretched; nullopt (leave the mode) else.
std::optional<BackgroundMode> BackgroundModeOf(int imgStyle);

// What choosing a theme does to the view. Unset fields leave the view as it is.
struct BackgroundChange
{
    std::optional<BackgroundMode> mode;
    QString picture;     // load the background picture (a bitmap) from this file when set
    bool gutter = false; // gutter painting on (tiled, `gutterWidth` wide) or off
    int gutterWidth = 0;
    QString gutterPicture; // load the gutter's picture from this file when set
};

// One section "Theme<n>" of the themes file; every key takes its default when absent.
struct Theme
{
    int number = 0;
    FontSpec outFont; // OutFace … OutStyle: read, never applied
    FontSpec inFont;  // InFace … InStyle
    QString bgImg;    // relative to the Themes folder
    int imgStyle = 0;
    int margin = 0;
};

Theme ReadTheme(const IniDocument& themes, int number);

// The eight shipped themes' captions, index = theme number (0 "None"); empty outside 0..8.
QString ThemeCaption(int number);
constexpr int ThemeCount = 8;

// A custom background picture's kind, by its extension: ".bmp" in any letter case is a
// bitmap, anything else is read as a JPEG picture.
enum class PictureKind
{
    Bitmap,
    Jpeg
};
PictureKind CustomPictureKind(const QString& fileName);

// The folders the windows read shipped assets from: program folder + "Themes/", "Icons/".
QString ThemesDir(const MemberContext& ctx);
QString IconsDir(const MemberContext& ctx);

// Registry values under "Fonts" (all through TReg, so a value stored with another type is
// logged and reads as its default).
namespace FontsSettings {
extern const QString Section;                   // "Fonts"
int ReadDefaultTheme(const MemberContext& ctx); // default 1
void WriteDefaultTheme(const MemberContext& ctx, int theme);
bool ReadOverride(const MemberContext& ctx); // "OverRide", default false
// prefix + "face", "color", "size", "style"; defaults "Verdana", "clBlack", 10, 0.
FontSpec ReadFont(const MemberContext& ctx, const QString& prefix);
FontSpec ReadOverFont(const MemberContext& ctx); // prefix "Over"
// TReg::WriteFont(Section, prefix, font).
void WriteFont(const MemberContext& ctx, const QString& prefix, const FontDesc& font);
} // namespace FontsSettings

class ConversationLooks
{
public:
    // The construction steps of a window's fonts: opens the themes file (themesDir +
    // "themes.kiv"; an empty themesDir means ThemesDir(ctx)), reads FTheme, the own font
    // values into the FOut fields and FOutFont, FOverride and the "Over" values into the FIn
    // fields. It does not apply the theme: the window calls ApplyTheme(FTheme) once its view
    // exists and carries out the change returned.
    ConversationLooks(const MemberContext& ctx, ConversationKind kind, QString themesDir = {});

    ConversationKind Kind() const { return m_kind; }
    QString Prefix() const { return OwnFontPrefix(m_kind); }

    // A theme 1 and up: FOverride on, own font kept (ApplyOwnFont), the incoming fields from
    // the theme, and the picture, mode and gutter for the view. Theme 0 "None": mode none,
    // gutter off, the FOut fields from the settings (FOutFont untouched), FOverride reloaded
    // and, when on, the "Over" font. Both write "DefaultTheme".
    BackgroundChange ApplyTheme(int number);

    // After a custom picture was loaded into the view (mode centred, gutter off): the FOut
    // fields from the settings and the override reloaded, as for theme None;
    // "DefaultTheme" is not written.
    void CustomImageApplied();

    // FOut fields := the fields of FOutFont. The window also sets its input box's font.
    void ApplyOwnFont();
    // The font and colour dialogs: FOutFont takes the choice, then ApplyOwnFont.
    void SetOwnFont(const FontDesc& font);
    void SetOwnColor(TColor color);

    // An incoming text line with the sender's FontSpec: unless FOverride, the four FIn
    // fields take the sender's (as Parse reads them). Never fails.
    void TakeIncomingFont(const QString& fontSpecText);
    // The same for a line that must be refused when its font does not read: false, and
    // nothing taken, when FOverride is off and FontSpec::Read refuses the text.
    bool TakeReadableIncomingFont(const QString& fontSpecText);

    // The FontSpec parameter of an outgoing text line.
    QString OutgoingFontSpec() const;

    // Fonts to draw with.
    FontDesc InFont() const; // from the four FIn fields, made safe to draw
    const FontDesc& OutFont() const { return FOutFont; }

    // The window's close: TReg::WriteFont("Fonts", prefix, the own font as the input box
    // shows it).
    void SaveOwnFont(const FontDesc& inputBoxFont) const;

    // The state the windows know by these names.
    QString FInFace, FInColor;
    int FInSize = 10, FInStyle = 0;
    QString FOutFace, FOutColor;
    int FOutSize = 10, FOutStyle = 0;
    FontDesc FOutFont;
    bool FOverride = false;
    int FTheme = 1;
    IniDocument FThemes;

private:
    void ReloadOwnValuesAndOverride();
    void SetIncoming(const FontSpec& spec);

    const MemberContext& m_ctx;
    ConversationKind m_kind;
    QString m_themesDir;
};
