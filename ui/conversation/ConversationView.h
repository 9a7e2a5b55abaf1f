#pragma once

#include "conversation/ConversationLooks.h"
#include "conversation/FontSpec.h"
#include "core/MemberContext.h"
#include "core/ParserModule.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QWidget>

#include <array>

class QAction;
class QMenu;
class QPlainTextEdit;
class TSmileyPicker;

// The conversation view that the private chat, room and private message windows share: the
// read-only view `MemoIn` with its pop-up menu, the emoticon picker, the fonts and themes
// (through ConversationLooks) and the archive. Each window owns one TConversationView, puts
// it in its middle, attaches its input box and tool bar row, adds the view's actions to its
// menus and forwards its own operations of the same names to it.

// How RenderText draws plain pieces and links.
enum TRenderMode : int
{
    rmIncoming = 0,
    rmOwn = 1
};

// One piece of a display text as RenderText cuts it.
struct DisplayPiece
{
    enum Kind
    {
        Plain,
        Link,
        Picture // an emoticon token with a number from 1 to 20
    };
    Kind kind = Plain;
    QString text;   // Plain and Link: the characters; Picture: the token as written
    int number = 0; // Picture: the emoticon number

    friend bool operator==(const DisplayPiece&, const DisplayPiece&) = default;
};

// The cutting of RenderText as a flat loop: a token ("$->") anywhere wins over links, and
// then links stay plain text; otherwise "http://" wins over "mailto:" and a link runs up to
// its first blank. A "$->" whose next three characters (blanks and control characters
// trimmed) are not a number from 1 to 20 is plain text, and the reading resumes right after
// the "$->"; a token never swallows a line end. Adjacent plain pieces stay apart, as cut.
QList<DisplayPiece> CutDisplayText(const QString& text);

// The emoticon number of the token at `p` ("$->" there), 0 when it is not 1..20; *end is
// where the text resumes.
int ReadEmoticonToken(const QString& text, qsizetype p, qsizetype* end);

// A link as it is opened: the piece up to its first control character (a link that ends a
// line carries the line end).
QString LinkTarget(const QString& linkPiece);

// The text a document shows, a picture given as its emoticon's typed code, lines ended with
// CR LF; [from, to) in document positions, to < 0 for the end.
QString ConversationPlainText(const QTextDocument* doc, int from = 0, int to = -1);

QFont ToQFont(const FontDesc& font);
QTextCharFormat ToCharFormat(const FontDesc& font);

// The read-only rich text view. Pictures come only from the resources the view adds; links
// are reported, never followed; the background picture and the gutter are painted under the
// text.
class TConversationText : public QTextBrowser
{
    Q_OBJECT

public:
    explicit TConversationText(QWidget* parent = nullptr);

    void SetBackgroundMode(BackgroundMode mode);
    BackgroundMode BackgroundModeNow() const { return m_mode; }
    void SetBackgroundPicture(const QImage& picture);
    const QImage& BackgroundPicture() const { return m_picture; }
    // Width 0 switches the gutter off.
    void SetGutter(bool on, int width = 0);
    void SetGutterPicture(const QImage& picture);
    bool GutterOn() const { return m_gutterOn; }
    int GutterWidth() const { return m_gutterOn ? m_gutterWidth : 0; }

    QVariant loadResource(int type, const QUrl& name) override;

    // The edits made from now until this turn of the event loop ends are laid out together,
    // once: when the turn ends, or as soon as any event reaches the view (a paint, a click,
    // a resize), so nothing is ever drawn or hit from a stale layout. The text itself is in
    // the document at once.
    void HoldLayoutForTurn();
    // Lays out what is held (nothing when nothing is).
    void ReleaseLayout();
    bool LayoutHeld() const { return m_layoutHeld; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void applyGutterMargin();
    // A centred or stretched picture is shown: scrolling paints the whole view.
    bool PictureFixedToView() const;
    // Where the text's top left corner is in the view (it scrolls).
    QPoint TextOrigin() const;

    BackgroundMode m_mode = BackgroundMode::None;
    QImage m_picture;
    QPixmap m_pixmap;    // the picture as drawn
    QPixmap m_stretched; // the picture at the view's size, while stretched
    bool m_gutterOn = false;
    int m_gutterWidth = 0;
    QImage m_gutterPicture;
    QPixmap m_gutterPixmap;
    QTextCursor m_holdCursor; // holds the edit block open while the layout waits
    bool m_layoutHeld = false;
};

// Each block of the view gets the direction that its own text gives it (the first strong
// character, left to right when there is none) written into its format as the text is
// appended, so that the layout does not search each block's text for it again every time
// it moves a block.
class BlockDirections
{
public:
    // `text` was just inserted at the end of the document; `end` is at the end.
    void Follow(const QString& text, QTextCursor& end);

private:
    bool m_strongSeen = false; // the last block already holds a strong character
    Qt::LayoutDirection m_lastFormat = Qt::LayoutDirectionAuto; // what the last block's format says
};

// The banner above the room and private message views: "chatlogo.jpg" from the program
// folder, across the whole bar at any width; a click opens the network's web site.
class TBanner : public QLabel
{
    Q_OBJECT

public:
    TBanner(const MemberContext& ctx, QWidget* parent = nullptr);
    void ImgUrlClick();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const MemberContext& m_ctx;
};

class TConversationView : public QWidget
{
    Q_OBJECT

public:
    // The font set-up of a window's construction: the looks (themes file, saved theme, own
    // font, override and "Over" font), the view, ApplyTheme(FTheme), the system font; the
    // emoticon pictures are loaded once.
    TConversationView(const MemberContext& ctx, ConversationKind kind, QWidget* parent = nullptr,
                      QString themesDir = {});
    ~TConversationView() override;

    // --- What the window attaches ------------------------------------------------------
    // The input box `MemoOut`: takes the own font, the picker's codes and the focus.
    void SetInputBox(QPlainTextEdit* memoOut);
    // The tool bar row's panel (`PBot`, `PTB`); the picker opens 65 pixels above its top.
    void SetToolBarPanel(QWidget* panel) { m_toolBarPanel = panel; }

    // --- Lines -------------------------------------------------------------------------
    // One incoming line under FPartner (private chat and private message windows), or under
    // `name` (room window); then AlertIfInactive. `text` is the display text (emoticons
    // encoded, ending in CR LF).
    void ShowIncomingLine(const QString& text);
    void ShowIncomingLine(const QString& name, const QString& text);
    // One own line under FMyName.
    void ShowOwnLine(const QString& text);
    // The text and CR LF in the system font.
    void AppendSystemLine(const QString& text);
    // Room window: the text unchanged in the system font.
    void AppendSystemText(const QString& text);
    // Cuts the text (CutDisplayText) and appends its pieces in the mode's font.
    void RenderText(const QString& text, TRenderMode mode);
    void AppendIncomingPlain(const QString& piece);
    void AppendIncomingLink(const QString& piece);
    void AppendOwnPlain(const QString& piece);
    void AppendOwnLink(const QString& piece);
    // Icons folder + number + ".bmp" for 1..20; the Icons folder alone otherwise.
    QString SmileyFileName(int number) const;
    // The picture of emoticon 1..20 at the end of the view, named after its file ("7.bmp").
    // False, and nothing inserted, for any other number or a picture that did not load.
    bool InsertSmiley(int number);
    void LoadSmileyPictures();
    // The code of picker cell `tag` (0..19) at the end of the input box; the box gets the
    // focus. Other tags do nothing.
    void InsertSmileyCode(int tag);
    // The window is not in front: the text-in sound and one flash.
    void AlertIfInactive();

    // --- Fonts and themes --------------------------------------------------------------
    void ApplyTheme(int number);
    // FOut fields from FOutFont; the input box's font := FOutFont.
    void ApplyOwnFont();
    // The colour dialog's choice (the window runs the dialog).
    void ApplyOwnColor(TColor color);
    // The window's close: the own font as the input box shows it into the settings.
    void SaveOwnFont() const;

    // --- Handlers ----------------------------------------------------------------------
    void ActionIconsExecute();
    void ImageClick(int tag);
    void PImgsExit();
    void MemoInEnter();
    void PopTextPopup();
    void Copy1Click();
    void SelectAll1Click();
    // Archive: the save dialog in the Files folder; the view's text into the chosen file.
    // False when cancelled or the file could not be written.
    bool ActionSaveExecute();
    // The font dialog (sizes 8 to 18) from FOutFont; OK takes the font, then ApplyOwnFont.
    void ActionFontExecute();
    // Custom Image: the picture dialog, a bitmap as it is or a JPEG decoded scaled to the
    // view's height, mode centred, gutter off. False when cancelled or unreadable (the view
    // then stays as it was).
    bool ActionCThemeExecute();
    // A picture file as Custom Image, without the dialog.
    bool LoadCustomImage(const QString& fileName);

    // --- State -------------------------------------------------------------------------
    ConversationLooks& Looks() { return m_looks; }
    const ConversationLooks& Looks() const { return m_looks; }
    TConversationText* View() const { return MemoIn; }
    TSmileyPicker* Picker() const { return PImgs; }
    QMenu* PopupMenu() const { return PopText; }
    // The "Themes" menu: None, Custom Image, a separator, the eight themes. The window adds it
    // to its main menu too.
    QMenu* ThemesMenu() const { return MenuThemes; }

    QString FMyName;
    QString FPartner;
    QFont FInFont;  // rebuilt from the FIn fields before every incoming piece
    QFont FSysFont; // Tahoma 9, never changed

    // Actions the window puts in its menus and tool bar.
    QAction* ActionIcons = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionFont = nullptr;
    QAction* ActionCTheme = nullptr;
    std::array<QAction*, ThemeCount + 1> ActionTheme{};
    QAction* Copy1 = nullptr;
    QAction* SelectAll1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // `lead` (plain, in the mode's font) and then the pieces of `text`.
    void renderLine(const QString& lead, const QString& text, TRenderMode mode);
    void appendPiece(const QString& piece, const QTextCharFormat& format);
    // Holds the layout for this turn and makes sure the cursor is at the end.
    void holdAtEnd();
    void moveToEnd();
    const QTextCharFormat& incomingFormat();
    void buildActions();
    QImage readPicture(const QString& file) const;

    const MemberContext& m_ctx;
    ConversationLooks m_looks;
    TPar m_par;
    TConversationText* MemoIn = nullptr;
    TSmileyPicker* PImgs = nullptr;
    QMenu* PopText = nullptr;
    QMenu* MenuThemes = nullptr;
    QPlainTextEdit* m_memoOut = nullptr;
    QWidget* m_toolBarPanel = nullptr;
    QTextCursor m_end; // always moved to the end before a piece
    BlockDirections m_directions;
    bool m_followEnd = true;      // the member has not scrolled up from the newest line
    bool m_followPending = false; // a move to the newest line is due on the next turn
    QTextCharFormat m_outFormat;  // FOutFont as a format, rebuilt when it changes
    FontDesc m_outFormatFont;
    bool m_outFormatReady = false;
    QTextCharFormat m_inFormat; // the FIn fields as a format, rebuilt when they change
    FontDesc m_inFormatFont;
    bool m_inFormatReady = false;
    QTextCharFormat m_sysFormat;
    FontDesc m_inputFontDesc;                                  // the input box's font as last set
    std::array<QImage, TPar::EmoticonCount + 1> m_smileys;     // index = number
    std::array<bool, TPar::EmoticonCount + 1> m_smileyAdded{}; // in the document's resources
    std::array<QTextImageFormat, TPar::EmoticonCount + 1> m_smileyFormats; // made on first use
};
