/*
 * Keeps a conversation window's own-font and incoming-font fields, and turns a numbered theme into
 * a BackgroundChange for the view, with no widgets involved. The constructor loads the themes
 * file, then reads the saved theme number, own font, override flag and "Over" font through
 * FontsSettings. ApplyTheme either reads a Theme section and switches the override on, or, for
 * theme 0, reloads the saved values. Incoming lines pass their sender's font through
 * TakeIncomingFont or TakeReadableIncomingFont, which change nothing while FOverride is on.
 */
#include "conversation/ConversationLooks.h"

#include "core/RegDataUnit.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const QString ThemesFileName = QStringLiteral("themes.kiv");
// Shipped files are small; a huge file is not a themes file.
constexpr qint64 MaxThemesFileSize = 4 * 1024 * 1024;
// Wider than any view; a gutter beyond it would hide the text.
constexpr int MaxMargin = 1000;

// An empty folder stays empty, so ThemesDir of an empty program folder is the relative "Themes/".
// A folder "/opt/kiv" becomes "/opt/kiv/".
QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Folders and empty paths are not files.
bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The prefix "In" reads InFace, InColor, InSize and InStyle; each absent key keeps FontSpec's own
// default.
FontSpec readThemeFont(const IniDocument& ini, const QString& section, const QString& prefix)
{
    FontSpec spec;
    spec.face = ini.readString(section, prefix + QStringLiteral("Face"), spec.face);
    spec.color = ini.readString(section, prefix + QStringLiteral("Color"), spec.color);
    spec.size = ini.readInteger(section, prefix + QStringLiteral("Size"), spec.size);
    spec.style = ini.readInteger(section, prefix + QStringLiteral("Style"), spec.style);
    return spec;
}

} // namespace

QString OwnFontPrefix(ConversationKind kind)
{
    return kind == ConversationKind::Room ? QStringLiteral("Chat") : QStringLiteral("PM");
}

std::optional<BackgroundMode> BackgroundModeOf(int imgStyle)
{
    switch (imgStyle) {
    case 0:
        return BackgroundMode::Centered;
    case 1:
        return BackgroundMode::Tiled;
    case 2:
        return BackgroundMode::Stretched;
    default:
        return std::nullopt;
    }
}

// Number 3 reads section "Theme3". Without BgImg, ImgStyle or Margin, the theme has no picture,
// style 0 (centred) and margin 0.
Theme ReadTheme(const IniDocument& themes, int number)
{
    const QString section = QStringLiteral("Theme") + QString::number(number);
    Theme theme;
    theme.number = number;
    theme.outFont = readThemeFont(themes, section, QStringLiteral("Out"));
    theme.inFont = readThemeFont(themes, section, QStringLiteral("In"));
    theme.bgImg = themes.readString(section, QStringLiteral("BgImg"), QString());
    theme.imgStyle = themes.readInteger(section, QStringLiteral("ImgStyle"), 0);
    theme.margin = themes.readInteger(section, QStringLiteral("Margin"), 0);
    return theme;
}

QString ThemeCaption(int number)
{
    static const std::array<const char*, ThemeCount + 1> Captions = {
        "None",      "Normal (Default)", "Grid Left",   "Grafiti", "Wasteland",
        "Computers", "Patchwork",        "Binary Code", "Artsy"};
    // Captions holds ThemeCount + 1 entries, so this range check keeps the index inside it.
    if (number < 0 || number > ThemeCount)
        return {};
    return QString::fromLatin1(Captions[size_t(number)]);
}

PictureKind CustomPictureKind(const QString& fileName)
{
    // The extension of the file's own name, not of a folder on its way.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // dot <= slash also covers a name with no dot at all (-1) and a dot that sits only in a folder
    // name. So "a.b/pic" gives Jpeg, and "x/y.BMP" gives Bitmap.
    if (dot <= slash)
        return PictureKind::Jpeg;
    const QStringView ext = QStringView(fileName).mid(dot);
    return ext.compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0 ? PictureKind::Bitmap
                                                                        : PictureKind::Jpeg;
}

QString ThemesDir(const MemberContext& ctx)
{
    return withSlash(ctx.programDir) + QStringLiteral("Themes/");
}

QString IconsDir(const MemberContext& ctx)
{
    return withSlash(ctx.programDir) + QStringLiteral("Icons/");
}

namespace FontsSettings {

const QString Section = QStringLiteral("Fonts");

int ReadDefaultTheme(const MemberContext& ctx)
{
    return TReg(ctx).ReadInteger(Section, QStringLiteral("DefaultTheme"), 1);
}

void WriteDefaultTheme(const MemberContext& ctx, int theme)
{
    TReg(ctx).WriteInteger(Section, QStringLiteral("DefaultTheme"), theme);
}

bool ReadOverride(const MemberContext& ctx)
{
    return TReg(ctx).ReadBool(Section, QStringLiteral("OverRide"), false);
}

// Keys are the prefix plus lower-case words, such as "PMface" for prefix "PM", unlike the
// capitalised keys of the themes file.
FontSpec ReadFont(const MemberContext& ctx, const QString& prefix)
{
    const TReg reg(ctx);
    FontSpec spec;
    spec.face = reg.ReadString(Section, prefix + QStringLiteral("face"), spec.face);
    spec.color = reg.ReadString(Section, prefix + QStringLiteral("color"), spec.color);
    spec.size = reg.ReadInteger(Section, prefix + QStringLiteral("size"), spec.size);
    spec.style = reg.ReadInteger(Section, prefix + QStringLiteral("style"), spec.style);
    return spec;
}

FontSpec ReadOverFont(const MemberContext& ctx)
{
    return ReadFont(ctx, QStringLiteral("Over"));
}

void WriteFont(const MemberContext& ctx, const QString& prefix, const FontDesc& font)
{
    TReg(ctx).WriteFont(Section, prefix, ToRegFont(font));
}

} // namespace FontsSettings

ConversationLooks::ConversationLooks(const MemberContext& ctx, ConversationKind kind,
                                     QString themesDir)
    : m_ctx(ctx), m_kind(kind),
      m_themesDir(themesDir.isEmpty() ? ThemesDir(ctx) : withSlash(std::move(themesDir)))
{
    // A missing, unreadable or oversized file reads as empty: every theme takes its defaults.
    FThemes = IniDocument(m_themesDir + ThemesFileName);
    FThemes.load(MaxThemesFileSize);
    FTheme = FontsSettings::ReadDefaultTheme(m_ctx);
    const FontSpec own = FontsSettings::ReadFont(m_ctx, Prefix());
    FOutFace = own.face;
    FOutColor = own.color;
    FOutSize = own.size;
    FOutStyle = own.style;
    // FOutFont is set only here and by SetOwnFont and SetOwnColor; the reloads below leave it as
    // it is.
    FOutFont = own.Drawn();
    FOverride = FontsSettings::ReadOverride(m_ctx);
    // The "Over" font whatever the override holds; the theme applied next may replace it.
    SetIncoming(FontsSettings::ReadOverFont(m_ctx));
}

BackgroundChange ConversationLooks::ApplyTheme(int number)
{
    BackgroundChange change;
    // Theme 0 leaves picture and gutterPicture empty, so nothing is loaded, and it turns the
    // gutter off explicitly.
    if (number == 0) {
        FontsSettings::WriteDefaultTheme(m_ctx, 0);
        change.mode = BackgroundMode::None;
        change.gutter = false;
        ReloadOwnValuesAndOverride();
        return change;
    }

    const Theme theme = ReadTheme(FThemes, number);
    // From here on, TakeIncomingFont and TakeReadableIncomingFont leave the FIn fields alone. The
    // flag is not written to the settings.
    FOverride = true;
    // The FOut fields are taken back from FOutFont, undoing any values that a theme 0 reload read
    // from the settings.
    ApplyOwnFont();
    SetIncoming(theme.inFont);

    const QString picture = m_themesDir + theme.bgImg;
    // An empty BgImg would make picture name the Themes folder itself, so it is ruled out first. A
    // missing file sets no picture, but the mode still changes.
    const bool pictureExists = !theme.bgImg.isEmpty() && isFile(picture);
    change.mode = BackgroundModeOf(theme.imgStyle);
    if (pictureExists)
        change.picture = picture;
    // A negative gutter has no width to paint.
    if (theme.margin > 0) {
        change.gutter = true;
        // A margin of 5000 paints a gutter 1000 wide.
        change.gutterWidth = std::min(theme.margin, MaxMargin);
        if (pictureExists)
            change.gutterPicture = picture;
    }
    FontsSettings::WriteDefaultTheme(m_ctx, number);
    return change;
}

void ConversationLooks::CustomImageApplied()
{
    ReloadOwnValuesAndOverride();
}

void ConversationLooks::ReloadOwnValuesAndOverride()
{
    // The saved own font goes out in FontSpecs; FOutFont, as drawn, stays until changed.
    const FontSpec own = FontsSettings::ReadFont(m_ctx, Prefix());
    FOutFace = own.face;
    FOutColor = own.color;
    FOutSize = own.size;
    FOutStyle = own.style;
    FOverride = FontsSettings::ReadOverride(m_ctx);
    // With the override off, the FIn fields keep whatever they held: the last sender's font or the
    // "Over" one.
    if (FOverride)
        SetIncoming(FontsSettings::ReadOverFont(m_ctx));
}

void ConversationLooks::ApplyOwnFont()
{
    const FontSpec own = FontSpec::FromFont(FOutFont);
    FOutFace = own.face;
    FOutColor = own.color;
    FOutSize = own.size;
    FOutStyle = own.style;
}

void ConversationLooks::SetOwnFont(const FontDesc& font)
{
    FOutFont = font;
    ApplyOwnFont();
}

void ConversationLooks::SetOwnColor(TColor color)
{
    FOutFont.color = color;
    ApplyOwnFont();
}

void ConversationLooks::TakeIncomingFont(const QString& fontSpecText)
{
    if (!FOverride)
        SetIncoming(FontSpec::Parse(fontSpecText));
}

bool ConversationLooks::TakeReadableIncomingFont(const QString& fontSpecText)
{
    // Under the override the text is not even read, so an unreadable font is accepted.
    if (FOverride)
        return true;
    const std::optional<FontSpec> spec = FontSpec::Read(fontSpecText);
    if (!spec)
        return false;
    SetIncoming(*spec);
    return true;
}

void ConversationLooks::SetIncoming(const FontSpec& spec)
{
    FInFace = spec.face;
    FInColor = spec.color;
    FInSize = spec.size;
    FInStyle = spec.style;
}

QString ConversationLooks::OutgoingFontSpec() const
{
    // Built from the four FOut fields, not from FOutFont. After theme 0, the line therefore
    // carries the saved font while the window still draws FOutFont.
    return FontSpec{FOutFace, FOutColor, FOutSize, FOutStyle}.Build();
}

FontDesc ConversationLooks::InFont() const
{
    return FontSpec{FInFace, FInColor, FInSize, FInStyle}.Drawn();
}

void ConversationLooks::SaveOwnFont(const FontDesc& inputBoxFont) const
{
    // Saves the font the input box shows, which may differ from FOutFont.
    FontsSettings::WriteFont(m_ctx, Prefix(), inputBoxFont);
}
