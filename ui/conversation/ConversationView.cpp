#include "ui/conversation/ConversationView.h"

#include "conversation/JpegScale.h"
#include "kivversion.h"
#include "platform/Prompts.h"
#include "platform/SaveText.h"
#include "platform/Shell.h"
#include "ui/conversation/SmileyPicker.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr int PickerLeft = 10;
constexpr int FontDialogMin = 8;
constexpr int FontDialogMax = 18;
// Bigger than any emoticon; a replaced picture file is shown no larger.
constexpr int MaxSmileySide = 64;

const QString ArchiveFilter = QStringLiteral("Text Files(*.txt)");
// The patterns in the last brackets are what the dialog matches.
const QString PictureFilter =
    QStringLiteral("All (*.jpg;*.jpeg,*.bmp) (*.jpg *.jpeg *.bmp);;JPEG Image File (*.jpg);;"
                   "JPEG Image File (*.jpeg);;Bitmap File (*.bmp)");

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Characters that the document reads as structure rather than text.
QString safeText(const QString& text)
{
    static const QChar structural[] = {QChar(QChar::ObjectReplacementCharacter), QChar(0xFDD0),
                                       QChar(0xFDD1)};
    QString out = text;
    for (const QChar c : structural) {
        if (out.contains(c))
            out.replace(c, QChar(QChar::ReplacementCharacter));
    }
    return out;
}

// Where QTextCursor::insertText ends a block: CR LF counts once.
bool isBlockSeparator(const QString& text, qsizetype i)
{
    const char16_t c = text[i].unicode();
    if (c == u'\r')
        return i + 1 >= text.size() || text[i + 1] != u'\n';
    return c == u'\n' || c == QChar::ParagraphSeparator || c == 0xFDD0 || c == 0xFDD1;
}

// The direction a strong character gives its block; Auto for any other character.
Qt::LayoutDirection strongDirection(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return Qt::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
        return Qt::RightToLeft;
    default:
        return Qt::LayoutDirectionAuto;
    }
}

} // namespace

QFont ToQFont(const FontDesc& font)
{
    QFont q;
    q.setFamilies({font.face});
    q.setPointSize(std::clamp(font.size, MinDrawnFontSize, MaxDrawnFontSize));
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStrikeOut(font.strikeOut);
    // Text of a script that needs no shaping (Latin, Cyrillic, Greek, ...) is drawn glyph by
    // glyph from the font's character map, without kerning: shaping it cost half of what a
    // room line's layout costs. Scripts that need shaping (Arabic, Indic, ...) are still shaped.
    q.setStyleStrategy(QFont::PreferNoShaping);
    return q;
}

QTextCharFormat ToCharFormat(const FontDesc& font)
{
    QTextCharFormat format;
    format.setFont(ToQFont(font));
    format.setForeground(QColor::fromRgb(ColorToRgb(font.color, 0x000000)));
    return format;
}

// --- The banner ------------------------------------------------------------------------------

TBanner::TBanner(const MemberContext& ctx, QWidget* parent) : QLabel(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("ImgUrl"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QImageReader reader(withSlash(ctx.programDir) + QStringLiteral("chatlogo.jpg"));
    const QImage picture = reader.read();
    if (!picture.isNull())
        setPixmap(QPixmap::fromImage(picture));
}

void TBanner::paintEvent(QPaintEvent*)
{
    const QPixmap picture = pixmap();
    if (picture.isNull())
        return;
    QPainter p(this);
    const QSize size = picture.deviceIndependentSize().toSize();
    const int top = (height() - size.height()) / 2;
    // Wider than the picture: its left half at the left, its right half at the right, and
    // its middle column drawn across the gap.
    const int half = size.width() / 2;
    const int rightPart = size.width() - half;
    if (width() <= size.width()) {
        p.drawPixmap(0, top, picture);
        return;
    }
    const qreal ratio = picture.devicePixelRatio();
    const auto source = [ratio, &size](int x, int w) {
        return QRectF(x * ratio, 0, w * ratio, size.height() * ratio);
    };
    p.drawPixmap(QRectF(0, top, half, size.height()), picture, source(0, half));
    p.drawPixmap(QRectF(half, top, width() - size.width(), size.height()), picture,
                 source(half, 1));
    p.drawPixmap(QRectF(width() - rightPart, top, rightPart, size.height()), picture,
                 source(half, rightPart));
}

void TBanner::ImgUrlClick()
{
    OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, window(), QStringLiteral(KIV_WEB_SITE));
}

void TBanner::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        ImgUrlClick();
}

// --- The view --------------------------------------------------------------------------------

TConversationView::TConversationView(const MemberContext& ctx, ConversationKind kind,
                                     QWidget* parent, QString themesDir)
    : QWidget(parent), m_ctx(ctx), m_looks(ctx, kind, std::move(themesDir)), m_par(ctx)
{
    setObjectName(QStringLiteral("ConversationView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MemoIn = new TConversationText(this);
    layout->addWidget(MemoIn);
    MemoIn->installEventFilter(this);
    m_end = QTextCursor(MemoIn->document());

    connect(MemoIn, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only a web or mail link that the member clicked leaves the program.
        const QString scheme = url.scheme();
        if (url.isValid() && (scheme == u"http" || scheme == u"mailto"))
            OpenUrlOrTell(m_ctx.shell, m_ctx.prompts, window(), url.toString(QUrl::FullyEncoded));
    });

    // The newest line stays in sight while the member has not scrolled up. The view follows
    // once per turn of the event loop, not once per line: each scroll moves the pixels of the
    // whole view, and lines that arrive together need only the last move.
    QScrollBar* bar = MemoIn->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (!m_followEnd || m_followPending)
            return;
        m_followPending = true;
        QMetaObject::invokeMethod(
            this,
            [this, bar] {
                m_followPending = false;
                if (m_followEnd)
                    bar->setValue(bar->maximum());
            },
            Qt::QueuedConnection);
    });
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_followEnd = value >= bar->maximum(); });

    PImgs = new TSmileyPicker(this);
    connect(PImgs, &TSmileyPicker::ImageClick, this, &TConversationView::ImageClick);
    connect(PImgs, &TSmileyPicker::PImgsExit, this, &TConversationView::PImgsExit);

    buildActions();
    LoadSmileyPictures();

    m_inputFontDesc = m_looks.FOutFont;
    ApplyTheme(m_looks.FTheme);
    FSysFont = ToQFont(SystemFont());
    m_sysFormat = ToCharFormat(SystemFont());
    FInFont = ToQFont(m_looks.InFont());
}

TConversationView::~TConversationView()
{
    // Once shown the picker lives in the window; it goes with the view.
    if (PImgs && PImgs->parent() != this)
        delete PImgs;
}

void TConversationView::buildActions()
{
    auto make = [this](const QString& name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        return action;
    };

    if (m_looks.Kind() == ConversationKind::Room) {
        ActionIcons = make(QStringLiteral("ActionIcons"), QStringLiteral("ActionIcons"));
        ActionIcons->setToolTip(QStringLiteral("Expressicons"));
    } else {
        ActionIcons = make(QStringLiteral("ActionIcons"), QStringLiteral("Expressicons"));
    }
    connect(ActionIcons, &QAction::triggered, this, &TConversationView::ActionIconsExecute);

    ActionSave =
        make(QStringLiteral("ActionSave"), m_looks.Kind() == ConversationKind::PrivateMessage
                                               ? QStringLiteral("Archive Messages")
                                               : QStringLiteral("Archive Chat"));
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });

    ActionFont = make(QStringLiteral("ActionFont"), QStringLiteral("Font Properties"));
    connect(ActionFont, &QAction::triggered, this, &TConversationView::ActionFontExecute);

    ActionCTheme = make(QStringLiteral("ActionCTheme"), QStringLiteral("Custom Image"));
    connect(ActionCTheme, &QAction::triggered, this, [this] { ActionCThemeExecute(); });
    for (int n = 0; n <= ThemeCount; ++n) {
        ActionTheme[size_t(n)] =
            make(QStringLiteral("ActionTheme") + QString::number(n), ThemeCaption(n));
        connect(ActionTheme[size_t(n)], &QAction::triggered, this, [this, n] { ApplyTheme(n); });
    }

    MenuThemes = new QMenu(QStringLiteral("Themes"), this);
    MenuThemes->setObjectName(QStringLiteral("Themes1"));
    MenuThemes->addAction(ActionTheme[0]);
    MenuThemes->addAction(ActionCTheme);
    MenuThemes->addSeparator();
    for (int n = 1; n <= ThemeCount; ++n)
        MenuThemes->addAction(ActionTheme[size_t(n)]);

    Copy1 = make(QStringLiteral("Copy1"), QStringLiteral("Copy"));
    connect(Copy1, &QAction::triggered, this, &TConversationView::Copy1Click);
    SelectAll1 = make(QStringLiteral("SelectAll1"), QStringLiteral("Select All"));
    connect(SelectAll1, &QAction::triggered, this, &TConversationView::SelectAll1Click);

    PopText = new QMenu(this);
    PopText->setObjectName(QStringLiteral("PopText"));
    PopText->addAction(Copy1);
    PopText->addAction(SelectAll1);
    PopText->addSeparator();
    PopText->addMenu(MenuThemes);
    connect(PopText, &QMenu::aboutToShow, this, &TConversationView::PopTextPopup);

    MemoIn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MemoIn, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopText->popup(MemoIn->viewport()->mapToGlobal(pos)); });
}

// --- Attaching -------------------------------------------------------------------------------

void TConversationView::SetInputBox(QPlainTextEdit* memoOut)
{
    m_memoOut = memoOut;
    if (m_memoOut) {
        m_memoOut->setFont(ToQFont(m_inputFontDesc));
        QPalette palette = m_memoOut->palette();
        palette.setColor(QPalette::Text, QColor::fromRgb(ColorToRgb(m_inputFontDesc.color)));
        m_memoOut->setPalette(palette);
    }
}

// --- Lines -----------------------------------------------------------------------------------

void TConversationView::ShowIncomingLine(const QString& text)
{
    ShowIncomingLine(FPartner, text);
}

void TConversationView::ShowIncomingLine(const QString& name, const QString& text)
{
    renderLine(name + QStringLiteral(": "), text, rmIncoming);
    AlertIfInactive();
}

void TConversationView::ShowOwnLine(const QString& text)
{
    renderLine(FMyName + QStringLiteral(": "), text, rmOwn);
}

// The document repaints what it changed; nothing more is invalidated.
void TConversationView::AppendSystemLine(const QString& text)
{
    appendPiece(text + QStringLiteral("\r\n"), m_sysFormat);
}

void TConversationView::AppendSystemText(const QString& text)
{
    appendPiece(text, m_sysFormat);
}

void TConversationView::RenderText(const QString& text, TRenderMode mode)
{
    renderLine(QString(), text, mode);
}

void TConversationView::renderLine(const QString& lead, const QString& text, TRenderMode mode)
{
    const bool own = mode == rmOwn;
    // Plain pieces in a row share the mode's font and go in as one insert; the document
    // would join them into one run anyway.
    QString plain = lead;
    const auto flushPlain = [&] {
        if (plain.isEmpty())
            return;
        own ? AppendOwnPlain(plain) : AppendIncomingPlain(plain);
        plain.clear();
    };
    for (const DisplayPiece& piece : CutDisplayText(text)) {
        switch (piece.kind) {
        case DisplayPiece::Plain:
            plain += piece.text;
            break;
        case DisplayPiece::Link:
            flushPlain();
            own ? AppendOwnLink(piece.text) : AppendIncomingLink(piece.text);
            break;
        case DisplayPiece::Picture:
            flushPlain();
            // A picture that did not load shows what the member typed for it.
            if (!InsertSmiley(piece.number))
                plain += TPar::EmoticonCode(piece.number);
            break;
        }
    }
    flushPlain();
}

void TConversationView::appendPiece(const QString& piece, const QTextCharFormat& format)
{
    if (piece.isEmpty())
        return;
    const QString text = safeText(piece);
    holdAtEnd();
    m_end.insertText(text, format);
    m_directions.Follow(text, m_end);
}

void TConversationView::holdAtEnd()
{
    // A line of many pieces, and all the lines of one turn, are laid out once. The cursor is
    // checked once a turn, not before each piece: an insert at its place carries it along,
    // and the check reads the document's length, a walk down its whole fragment tree.
    const bool turnStarts = !MemoIn->LayoutHeld();
    MemoIn->HoldLayoutForTurn();
    if (turnStarts || !MemoIn->LayoutHeld())
        moveToEnd();
}

void TConversationView::moveToEnd()
{
    // Only the view writes its document, so the cursor stays at the end after each insert;
    // a move there asks the layout for the block it leaves, each time.
    if (m_end.position() != MemoIn->document()->characterCount() - 1 || m_end.hasSelection())
        m_end.movePosition(QTextCursor::End);
}

const QTextCharFormat& TConversationView::incomingFormat()
{
    // FInFont follows the four FIn fields before every piece; the font and format objects are
    // made again only when the fields changed.
    const FontDesc in = m_looks.InFont();
    if (!m_inFormatReady || !(m_inFormatFont == in)) {
        m_inFormatReady = true;
        m_inFormatFont = in;
        m_inFormat = ToCharFormat(in);
        FInFont = ToQFont(in);
    }
    return m_inFormat;
}

void TConversationView::AppendIncomingPlain(const QString& piece)
{
    appendPiece(piece, incomingFormat());
}

void TConversationView::AppendIncomingLink(const QString& piece)
{
    QTextCharFormat format = incomingFormat();
    format.setFontUnderline(true);
    // The line end that a link at the end of a line carries is underlined, not linked.
    const QString target = LinkTarget(piece);
    QTextCharFormat link = format;
    link.setAnchor(true);
    link.setAnchorHref(target);
    appendPiece(target, link);
    appendPiece(piece.mid(target.size()), format);
}

void TConversationView::AppendOwnPlain(const QString& piece)
{
    if (!m_outFormatReady || !(m_outFormatFont == m_looks.FOutFont)) {
        m_outFormatReady = true;
        m_outFormatFont = m_looks.FOutFont;
        m_outFormat = ToCharFormat(m_outFormatFont);
    }
    appendPiece(piece, m_outFormat);
}

void TConversationView::AppendOwnLink(const QString& piece)
{
    AppendOwnPlain(QString()); // refreshes the own format
    QTextCharFormat format = m_outFormat;
    format.setFontUnderline(true);
    const QString target = LinkTarget(piece);
    QTextCharFormat link = format;
    link.setAnchor(true);
    link.setAnchorHref(target);
    appendPiece(target, link);
    appendPiece(piece.mid(target.size()), format);
}

QString TConversationView::SmileyFileName(int number) const
{
    if (number < 1 || number > TPar::EmoticonCount)
        return IconsDir(m_ctx);
    return IconsDir(m_ctx) + QString::number(number) + QStringLiteral(".bmp");
}

bool TConversationView::InsertSmiley(int number)
{
    if (number < 1 || number > TPar::EmoticonCount)
        return false;
    const QImage& picture = m_smileys[size_t(number)];
    if (picture.isNull())
        return false;
    QTextImageFormat& format = m_smileyFormats[size_t(number)];
    if (format.name().isEmpty()) {
        const QString name = QFileInfo(SmileyFileName(number)).fileName();
        if (!m_smileyAdded[size_t(number)]) {
            // As a pixmap: the document draws pixmaps, and would convert a picture at every
            // draw.
            MemoIn->document()->addResource(QTextDocument::ImageResource, QUrl(name),
                                            QPixmap::fromImage(picture));
            m_smileyAdded[size_t(number)] = true;
        }
        format.setName(name);
        format.setWidth(picture.width());
        format.setHeight(picture.height());
    }
    holdAtEnd();
    m_end.insertImage(format);
    return true;
}

void BlockDirections::Follow(const QString& text, QTextCursor& end)
{
    // Every block the insert made took the format of the block it was split from: the last
    // block's before the insert. Only blocks whose own text says otherwise are written.
    const Qt::LayoutDirection inherited = m_lastFormat;
    QVarLengthArray<Qt::LayoutDirection, 4> wanted; // one per block the text touched, in order
    Qt::LayoutDirection current = m_strongSeen ? m_lastFormat : Qt::LeftToRight;
    bool strong = m_strongSeen;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isBlockSeparator(text, i)) {
            wanted.append(current);
            current = Qt::LeftToRight;
            strong = false;
            continue;
        }
        if (strong)
            continue;
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const Qt::LayoutDirection d = strongDirection(c);
        if (d != Qt::LayoutDirectionAuto) {
            current = d;
            strong = true;
        }
    }
    wanted.append(current);
    m_strongSeen = strong;
    m_lastFormat = current;
    // Most pieces change no block's direction: the last block is not even looked up, a walk
    // down the whole block tree.
    if (std::all_of(wanted.cbegin(), wanted.cend(),
                    [inherited](Qt::LayoutDirection d) { return d == inherited; }))
        return;

    // The cursor is at the end: its block is the last one, found without a search.
    QTextBlock block = end.document()->lastBlock();
    for (qsizetype k = wanted.size() - 1; k >= 0 && block.isValid();
         --k, block = block.previous()) {
        if (wanted[k] == inherited)
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setLayoutDirection(wanted[k]);
        QTextCursor(block).setBlockFormat(format);
    }
}

QImage TConversationView::readPicture(const QString& file) const
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return {};
    QImageReader reader(file);
    return reader.read();
}

void TConversationView::LoadSmileyPictures()
{
    for (int k = 1; k <= TPar::EmoticonCount; ++k) {
        QImage picture = readPicture(SmileyFileName(k));
        if (!picture.isNull() &&
            (picture.width() > MaxSmileySide || picture.height() > MaxSmileySide))
            picture = picture.scaled(MaxSmileySide, MaxSmileySide, Qt::KeepAspectRatio,
                                     Qt::SmoothTransformation);
        m_smileys[size_t(k)] = picture;
        m_smileyFormats[size_t(k)] = QTextImageFormat();
        PImgs->SetPicture(k, picture);
    }
}

void TConversationView::InsertSmileyCode(int tag)
{
    const QString code = TPar::EmoticonCode(tag + 1);
    if (code.isEmpty() || !m_memoOut)
        return;
    QTextCursor cursor = m_memoOut->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(code);
    cursor.movePosition(QTextCursor::End);
    m_memoOut->setTextCursor(cursor);
    m_memoOut->setFocus();
}

void TConversationView::AlertIfInactive()
{
    QWidget* w = window();
    if (w->isActiveWindow())
        return;
    m_par.PlayEventSound(m_looks.Kind() == ConversationKind::Room ? esRoomTextIn : esTextIn);
    QApplication::alert(w, 1000);
}

// --- Fonts and themes ------------------------------------------------------------------------

void TConversationView::ApplyTheme(int number)
{
    const BackgroundChange change = m_looks.ApplyTheme(number);
    if (change.mode)
        MemoIn->SetBackgroundMode(*change.mode);
    if (!change.picture.isEmpty()) {
        const QImage picture = readPicture(change.picture);
        if (!picture.isNull())
            MemoIn->SetBackgroundPicture(picture);
    }
    MemoIn->SetGutter(change.gutter, change.gutterWidth);
    if (change.gutter && !change.gutterPicture.isEmpty()) {
        const QImage picture = readPicture(change.gutterPicture);
        if (!picture.isNull())
            MemoIn->SetGutterPicture(picture);
    }
    if (number != 0)
        ApplyOwnFont();
    FInFont = ToQFont(m_looks.InFont());
}

void TConversationView::ApplyOwnFont()
{
    m_looks.ApplyOwnFont();
    m_inputFontDesc = m_looks.FOutFont;
    SetInputBox(m_memoOut);
}

void TConversationView::ApplyOwnColor(TColor color)
{
    m_looks.SetOwnColor(color);
    ApplyOwnFont();
}

void TConversationView::SaveOwnFont() const
{
    m_looks.SaveOwnFont(m_inputFontDesc);
}

// --- Handlers --------------------------------------------------------------------------------

void TConversationView::ActionIconsExecute()
{
    QWidget* w = window();
    if (PImgs->parentWidget() != w)
        PImgs->setParent(w);
    // Wholly above the tool row's panel, in the window's own coordinates (the panel sits
    // inside others, below the menu bar), and wholly inside the window: a window too short
    // for it has it from the top.
    const int bottom = m_toolBarPanel ? m_toolBarPanel->mapTo(w, QPoint(0, 0)).y()
                                      : mapTo(w, QPoint(0, height())).y();
    const int top =
        std::clamp(bottom - PImgs->height(), 0, std::max(0, w->height() - PImgs->height()));
    const int left = std::clamp(PickerLeft, 0, std::max(0, w->width() - PImgs->width()));
    PImgs->move(left, top);
    PImgs->raise();
    PImgs->show();
    PImgs->setFocus(Qt::OtherFocusReason);
}

void TConversationView::ImageClick(int tag)
{
    InsertSmileyCode(tag);
    PImgs->hide();
}

void TConversationView::PImgsExit()
{
    PImgs->hide();
    if (m_memoOut)
        m_memoOut->setFocus();
}

void TConversationView::MemoInEnter()
{
    if (m_memoOut)
        m_memoOut->setFocus();
}

bool TConversationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MemoIn && event->type() == QEvent::FocusIn)
        MemoInEnter();
    return QWidget::eventFilter(watched, event);
}

void TConversationView::PopTextPopup()
{
    Copy1->setEnabled(MemoIn->textCursor().hasSelection());
}

void TConversationView::Copy1Click()
{
    MemoIn->copy();
}

void TConversationView::SelectAll1Click()
{
    MemoIn->selectAll();
}

bool TConversationView::ActionSaveExecute()
{
    if (!m_ctx.prompts)
        return false;
    const QString data = withSlash(m_ctx.dataDir.isEmpty() ? m_ctx.programDir : m_ctx.dataDir);
    return SaveTextThroughPrompts(*m_ctx.prompts, window(), QStringLiteral("Save As"),
                                  data + QStringLiteral("Files/"), ArchiveFilter,
                                  ConversationPlainText(MemoIn->document()).toUtf8());
}

void TConversationView::ActionFontExecute()
{
    if (!m_ctx.prompts)
        return;
    const FontDesc& own = m_looks.FOutFont;
    Prompts::Font initial;
    initial.face = own.face;
    initial.color = own.color;
    initial.size = std::clamp(own.size, FontDialogMin, FontDialogMax);
    initial.bold = own.bold;
    initial.italic = own.italic;
    const std::optional<Prompts::Font> chosen =
        m_ctx.prompts->font(window(), initial, FontDialogMin, FontDialogMax);
    if (!chosen)
        return;
    FontDesc font = own;
    if (!chosen->face.trimmed().isEmpty())
        font.face = chosen->face;
    font.color = chosen->color;
    font.size = std::clamp(chosen->size, FontDialogMin, FontDialogMax);
    font.bold = chosen->bold;
    font.italic = chosen->italic;
    m_looks.SetOwnFont(font);
    ApplyOwnFont();
}

bool TConversationView::ActionCThemeExecute()
{
    if (!m_ctx.prompts)
        return false;
    const std::optional<QString> chosen =
        m_ctx.prompts->openFile(window(), QStringLiteral("Open"), QString(), PictureFilter);
    if (!chosen || chosen->isEmpty())
        return false;
    return LoadCustomImage(*chosen);
}

bool TConversationView::LoadCustomImage(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    QImage picture;
    if (CustomPictureKind(fileName) == PictureKind::Bitmap) {
        QImageReader reader(fileName, "BMP");
        picture = reader.read();
    } else {
        const RgbImage rgb = DecodeJpegForView(fileName, MemoIn->viewport()->height());
        if (!rgb.isNull())
            picture = QImage(reinterpret_cast<const uchar*>(rgb.rgb.constData()), rgb.width,
                             rgb.height, rgb.width * 3, QImage::Format_RGB888)
                          .copy();
    }
    if (picture.isNull())
        return false;
    MemoIn->SetBackgroundMode(BackgroundMode::Centered);
    MemoIn->SetBackgroundPicture(picture);
    MemoIn->SetGutter(false);
    m_looks.CustomImageApplied();
    FInFont = ToQFont(m_looks.InFont());
    return true;
}
