/*
 * Drives TConversationView through ViewFixture's fakes and checks what the member's actions do:
 * clicking links, archiving the conversation, copying, the popup menus, placing the smiley picker
 * and inserting from it, the banner, themes with custom backgrounds, and auto-scroll. The shell
 * recorder, the scripted prompts and the registry are read back to see the effects. Each queued
 * file name or answer in f.m.prompts answers the next dialog in order. An empty queue counts as
 * Cancel. Describe turns the document into text, with ¶ at block ends, ⟨⟩ round links and [n.bmp]
 * for pictures.
 */
#include "ViewTestSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"
#include "kivversion.h"
#include "ui/conversation/SmileyPicker.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace {

// Answers "<missing>" when the file cannot be opened, so a comparison with expected text fails
// visibly instead of matching an empty string.
QString ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return QString::fromUtf8(file.readAll());
}

// --- Links -------------------------------------------------------------------------------

void ClickAt(TConversationView& view, int pos)
{
    QTextCursor cursor(view.View()->document());
    cursor.setPosition(pos);
    // cursorRect gives the caret's box before the character. One pixel to the right puts the click
    // on the character itself.
    const QPoint point = view.View()->cursorRect(cursor).center() + QPoint(1, 0);
    QTest::mouseClick(view.View()->viewport(), Qt::LeftButton, {}, point);
}

TEST(ViewLinks, ClickOpensThroughTheShellAndNeverNavigates)
{
    ViewFixture f;
    f.view->resize(500, 300);
    f.view->show();
    f.view->ShowIncomingLine("see http://kiv.net/p?a=1 or mailto:ann@kiv.net\r\n");
    f.view->ShowIncomingLine("plain words here\r\n");
    QCoreApplication::processEvents();
    // This snapshot is taken so the test can prove afterwards that clicking did not change the
    // document.
    const QString before = Describe(f.doc());
    const QString text = f.doc()->toPlainText();

    ClickAt(*f.view, int(text.indexOf("kiv.net/p")));
    ClickAt(*f.view, int(text.indexOf("ann@")));
    // A click on plain words must not reach the shell, which is why exactly two calls are
    // expected.
    ClickAt(*f.view, int(text.indexOf("words")));
    ASSERT_EQ(f.m.shell.calls.size(), 2);
    EXPECT_EQ(f.m.shell.calls[0].kind, ShellRecorder::Kind::Url);
    EXPECT_EQ(f.m.shell.calls[0].target, "http://kiv.net/p?a=1");
    // The query string and the mailto scheme reach the shell unchanged.
    EXPECT_EQ(f.m.shell.calls[1].target, "mailto:ann@kiv.net");
    EXPECT_EQ(Describe(f.doc()), before);
    // An empty source shows the browser never navigated to the clicked link.
    EXPECT_TRUE(f.view->View()->source().isEmpty());
}

TEST(ViewLinks, OnlyWebAndMailLinksLeaveTheProgram)
{
    ViewFixture f;
    // The signal is emitted directly, bypassing the mouse. File, script, relative and ftp targets
    // must all be dropped before reaching the shell.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "1.bmp", "ftp://x"})
        emit f.view->View()->anchorClicked(QUrl(url));
    EXPECT_TRUE(f.m.shell.calls.isEmpty());
    emit f.view->View()->anchorClicked(QUrl("http://kiv.net/"));
    EXPECT_EQ(f.m.shell.calls.size(), 1);
}

// --- Archive, copy, select all ---------------------------------------------------------

void FillConversation(TConversationView& view)
{
    // The archived text expects ":)" again, so the picture shown for it is written back as its
    // code.
    view.ShowIncomingLine(TPar::EncodeEmoticons("hi :) there") + "\r\n");
    view.ShowOwnLine("look http://kiv.net\r\n");
    view.AppendSystemLine("Closed");
}

// Bob is the fixture's peer and Me the member. The system line gets the same CRLF ending as the
// others.
const char* const ArchivedText = "Bob: hi :) there\r\nMe: look http://kiv.net\r\nClosed\r\n";

TEST(ViewArchive, WritesTheConversationAsTextLines)
{
    ViewFixture f;
    FillConversation(*f.view);
    const QString path = f.m.dir.filePath("chat.txt");
    f.m.prompts.files.enqueue(path);
    EXPECT_TRUE(f.view->ActionSaveExecute());
    EXPECT_EQ(ReadAll(path), ArchivedText);
    ASSERT_EQ(f.m.prompts.asked.size(), 1);
    EXPECT_EQ(f.m.prompts.asked[0].kind, PromptsScripted::Kind::SaveFile);
    // The save dialog opens in the data folder's Files subfolder, filtered to text files.
    EXPECT_EQ(f.m.prompts.asked[0].folder, f.m.ctx.dataDir + "Files/");
    EXPECT_EQ(f.m.prompts.asked[0].filter, "Text Files(*.txt)");
    EXPECT_EQ(f.view->ActionSave->text(), "Archive Chat");
}

TEST(ViewArchive, CancelWritesNothingAndTheExtensionIsAdded)
{
    // A private-message conversation gives the same action a different label.
    ViewFixture f(ConversationKind::PrivateMessage);
    EXPECT_EQ(f.view->ActionSave->text(), "Archive Messages");
    FillConversation(*f.view);
    EXPECT_FALSE(f.view->ActionSaveExecute()); // nothing queued: Cancel
    EXPECT_TRUE(QDir(f.m.dir.path()).entryList({"*.txt"}).isEmpty());

    // A name without an extension is saved with ".txt" added.
    const QString stem = f.m.dir.filePath("log");
    f.m.prompts.files.enqueue(stem);
    EXPECT_TRUE(f.view->ActionSaveExecute());
    EXPECT_EQ(ReadAll(stem + ".txt"), ArchivedText);

    // The name with the extension added already exists: asked, and No keeps it.
    f.view->AppendSystemLine("more");
    // Because stem.txt now exists, an overwrite question follows. No returns false and leaves the
    // earlier contents.
    f.m.prompts.files.enqueue(stem);
    f.m.prompts.messages.enqueue(Prompts::Answer::No);
    EXPECT_FALSE(f.view->ActionSaveExecute());
    EXPECT_EQ(ReadAll(stem + ".txt"), ArchivedText);
    f.m.prompts.files.enqueue(stem);
    f.m.prompts.messages.enqueue(Prompts::Answer::Yes);
    EXPECT_TRUE(f.view->ActionSaveExecute());
    EXPECT_EQ(ReadAll(stem + ".txt"), QString(ArchivedText) + "more\r\n");
}

TEST(ViewArchive, UnwritableFileIsReported)
{
    ViewFixture f;
    FillConversation(*f.view);
    // The folder does not exist, so saving fails and exactly one error message is shown.
    f.m.prompts.files.enqueue(f.m.dir.filePath("no/such/folder/x.txt"));
    EXPECT_FALSE(f.view->ActionSaveExecute());
    ASSERT_EQ(f.m.prompts.count(PromptsScripted::Kind::Message), 1);
    EXPECT_EQ(f.m.prompts.asked.back().icon, Prompts::Icon::Error);
}

TEST(ViewCopy, CopyIsEnabledOnlyWithASelectionAndCopiesTheCodes)
{
    ViewFixture f;
    FillConversation(*f.view);
    // The enabled state of Copy is refreshed when the popup opens, so it is off until there is a
    // selection.
    f.view->PopTextPopup();
    EXPECT_FALSE(f.view->Copy1->isEnabled());
    f.view->SelectAll1Click();
    f.view->PopTextPopup();
    EXPECT_TRUE(f.view->Copy1->isEnabled());
    f.view->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), ArchivedText);

    QTextCursor part(f.doc());
    part.setPosition(5);
    // "Bob: " fills positions 0 to 4. "hi " is 5 to 7, the picture is the single position 8, and "
    // t" is 9 to 10, so 5..11 copies as "hi :) t".
    part.setPosition(11, QTextCursor::KeepAnchor); // "hi " + picture + " t"
    f.view->View()->setTextCursor(part);
    f.view->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->text(), "hi :) t");
}

TEST(ViewMenus, PopupHoldsCopySelectAllAndThemes)
{
    ViewFixture f;
    QStringList items;
    for (QAction* a : f.view->PopupMenu()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    // Separators are recorded as "-" so the expected list shows where they fall.
    EXPECT_EQ(items, (QStringList{"Copy", "Select All", "-", "Themes"}));
    items.clear();
    for (QAction* a : f.view->ThemesMenu()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items,
              (QStringList{"None", "Custom Image", "-", "Normal (Default)", "Grid Left", "Grafiti",
                           "Wasteland", "Computers", "Patchwork", "Binary Code", "Artsy"}));
}

// --- The picker ------------------------------------------------------------------------

TEST(ViewPicker, EveryCellPutsInTheCodeThatComesBackAsItsPicture)
{
    ViewFixture f;
    QPlainTextEdit memoOut;
    f.view->SetInputBox(&memoOut);
    // The loop covers cells 0 to 19. Each cell's code must come back as picture tag + 1 once the
    // line is shown.
    for (int tag = 0; tag < 20; ++tag) {
        memoOut.clear();
        f.view->InsertSmileyCode(tag);
        f.view->ShowOwnLine(TPar::EncodeEmoticons(memoOut.toPlainText()) + "\r\n");
        const QString shown = Describe(f.doc());
        EXPECT_TRUE(shown.endsWith("Me: [" + QString::number(tag + 1) + ".bmp]¶")) << tag;

        const QImage cell = f.view->Picker()->Cell(tag)->pixmap().toImage();
        ASSERT_FALSE(cell.isNull()) << tag;
        // The cell's pixmap is sampled at its middle pixel, which must have that picture's colour.
        EXPECT_EQ(cell.pixelColor(10, 10).rgb(), PictureColor(tag + 1).rgb()) << tag;
        // Five columns on a 22-pixel pitch (20-pixel cell plus 2 gap) inside a 2-pixel border. Tag
        // 13, for example, is column 3, row 2, so it sits at (68, 46).
        EXPECT_EQ(f.view->Picker()->Cell(tag)->geometry(),
                  QRect(2 + tag % 5 * 22, 2 + tag / 5 * 22, 20, 20));
    }
    // memoOut still holds tag 19's code. Tags 20 and -1 are out of range and add nothing, so only
    // ";p" remains.
    f.view->InsertSmileyCode(20);
    f.view->InsertSmileyCode(-1);
    EXPECT_EQ(memoOut.toPlainText(), ";p");
}

// The picker opens at the window's left with its bottom on the tool row's top, wherever the
// row sits among the window's panels: never over the row, and never past the window's edges
// (a window too short for it has it from its top, one too narrow from its left).
TEST(ViewPicker, OpensWhollyInsideTheWindowAboveTheToolRow)
{
    struct Case
    {
        const char* name;
        QSize window;
        int outerTop; // the panel that holds the tool row, within the window
        int rowTop;   // the tool row, within that panel
        QRect picker;
    };
    // The picker is 5 × 22 + 4 = 114 wide and 4 × 22 + 4 = 92 high. In the first case the row's
    // top is 30 + 220 = 250, so y = 250 − 92 = 158. With 60 − 92 below zero the picker is clamped
    // to 0. In a 120-wide window, x = 120 − 114 = 6.
    const Case cases[] = {
        {"room above the row", {400, 400}, 30, 220, QRect(10, 158, 114, 92)},
        {"row just low enough", {400, 300}, 0, 92, QRect(10, 0, 114, 92)},
        {"window too short", {400, 100}, 0, 60, QRect(10, 0, 114, 92)},
        {"window too narrow", {120, 400}, 30, 220, QRect(6, 158, 114, 92)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        ViewFixture f;
        f.view->setParent(&window);
        // The view fills the window from its top down to the tool row's top.
        f.view->setGeometry(0, 0, c.window.width(), c.outerTop + c.rowTop);
        auto* outer = new QWidget(&window);
        outer->setGeometry(0, c.outerTop, c.window.width(), c.rowTop + 30);
        auto* row = new QWidget(outer);
        row->setGeometry(0, c.rowTop, c.window.width(), 30);
        // The row is nested in another panel, so its position has to be mapped through that panel
        // to the window.
        f.view->SetToolBarPanel(row);
        window.show();
        f.view->ActionIconsExecute();
        EXPECT_EQ(f.view->Picker()->geometry(), c.picker);
    }
}

TEST(ViewPicker, ClickedCellAddsAfterTheLastCharacterAndHides)
{
    QWidget window;
    ViewFixture f;
    window.resize(400, 400);
    f.view->setParent(&window);
    f.view->setGeometry(0, 0, 400, 250);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 250, 400, 30);
    auto* memoOut = new QPlainTextEdit(&window);
    memoOut->setGeometry(0, 280, 400, 120);
    f.view->SetInputBox(memoOut);
    f.view->SetToolBarPanel(panel);
    window.show();

    memoOut->setPlainText("hello there");
    QTextCursor inside = memoOut->textCursor();
    // The caret is put inside the text, yet the code must still be added at the end.
    inside.setPosition(3);
    memoOut->setTextCursor(inside);

    EXPECT_FALSE(f.view->Picker()->isVisible());
    f.view->ActionIcons->trigger();
    ASSERT_TRUE(f.view->Picker()->isVisible());
    // The picker belongs to the window itself, so it can lie over the view and other panels.
    EXPECT_EQ(f.view->Picker()->parentWidget(), &window);
    EXPECT_EQ(f.view->Picker()->geometry(), QRect(10, 158, 114, 92));

    QTest::mouseClick(f.view->Picker()->Cell(13), Qt::LeftButton);
    // Cell 13's code is ":*(". Appended to the 11 characters of "hello there", it leaves the caret
    // at 14 with nothing selected.
    EXPECT_EQ(memoOut->toPlainText(), "hello there:*(");
    EXPECT_EQ(memoOut->textCursor().position(), 14);
    EXPECT_FALSE(memoOut->textCursor().hasSelection());
    EXPECT_EQ(window.focusWidget(), memoOut);
    EXPECT_FALSE(f.view->Picker()->isVisible());

    window.activateWindow();
    // Offscreen and some window managers never activate windows, and the focus checks below need
    // an active window.
    if (!kivWaitFor([&] { return window.isActiveWindow(); }, 2000))
        GTEST_SKIP() << "the platform does not activate windows";
    // Nothing is ever typed into the view: the focus goes on to the input box.
    f.view->View()->setFocus();
    EXPECT_TRUE(memoOut->hasFocus());
    // The picker goes when it loses the focus.
    f.view->ActionIconsExecute();
    ASSERT_TRUE(f.view->Picker()->hasFocus());
    // The panel is given a focus policy so it can take the focus away from the picker.
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->setFocus();
    EXPECT_FALSE(f.view->Picker()->isVisible());
    EXPECT_TRUE(memoOut->hasFocus());
}

TEST(ViewBanner, ShowsTheChatLogoAndOpensTheWebSite)
{
    TestMember m;
    QImage logo(120, 40, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    // The banner reads chatlogo.jpg from the program folder, so the test writes one there first.
    ASSERT_TRUE(logo.save(m.ctx.programDir + "chatlogo.jpg", "JPG"));
    TBanner banner(m.ctx);
    banner.resize(200, 40);
    EXPECT_FALSE(banner.pixmap().isNull());
    QTest::mouseClick(&banner, Qt::LeftButton);
    ASSERT_EQ(m.shell.calls.size(), 1);
    EXPECT_EQ(m.shell.calls[0].target, KIV_WEB_SITE);
}

// --- Themes and the custom picture -------------------------------------------------------

void WritePicture(const QString& path, int width, int height, const char* format)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    // A failed ASSERT returns only from this helper, not from the calling test.
    ASSERT_TRUE(picture.save(path, format)) << path.toStdString();
}

TEST(ViewThemes, ThemePictureModeAndGutterAreCarriedOut)
{
    // Theme3 has a real picture, tiling and a 12-pixel margin. Theme4's picture is missing. Theme5
    // names a folder and an unknown style. The expectations map style 1 to Tiled and 2 to
    // Stretched.
    ViewFixture f(ConversationKind::PrivateChat, 0,
                  "[Theme3]\nBgImg=grid.bmp\nImgStyle=1\nMargin=12\n"
                  "[Theme4]\nBgImg=missing.bmp\nImgStyle=2\n"
                  "[Theme5]\nBgImg=..\nImgStyle=7\n");
    WritePicture(f.m.ctx.programDir + "Themes/grid.bmp", 16, 8, "BMP");
    TConversationText* text = f.view->View();
    // This is the document's own margin; a theme's gutter is added on top of it.
    const qreal margin = f.doc()->documentMargin();

    f.view->ApplyTheme(3);
    EXPECT_EQ(text->BackgroundModeNow(), BackgroundMode::Tiled);
    EXPECT_EQ(text->BackgroundPicture().size(), QSize(16, 8));
    EXPECT_TRUE(text->GutterOn());
    EXPECT_EQ(text->GutterWidth(), 12);
    EXPECT_EQ(f.doc()->rootFrame()->frameFormat().leftMargin(), margin + 12);

    f.view->ApplyTheme(4); // its picture is missing: the one there stays
    EXPECT_EQ(text->BackgroundModeNow(), BackgroundMode::Stretched);
    EXPECT_EQ(text->BackgroundPicture().size(), QSize(16, 8));
    EXPECT_FALSE(text->GutterOn());
    EXPECT_EQ(f.doc()->rootFrame()->frameFormat().leftMargin(), margin);

    f.view->ApplyTheme(5); // a folder is no picture; an unknown style leaves the mode
    EXPECT_EQ(text->BackgroundModeNow(), BackgroundMode::Stretched);
    EXPECT_EQ(text->BackgroundPicture().size(), QSize(16, 8));

    // Theme 0 turns the background off but keeps the loaded picture. The choice is stored as
    // DefaultTheme.
    f.view->ApplyTheme(0);
    EXPECT_EQ(text->BackgroundModeNow(), BackgroundMode::None);
    EXPECT_FALSE(text->BackgroundPicture().isNull());
    EXPECT_EQ(TReg(f.m.ctx).ReadInteger("Fonts", "DefaultTheme", -1), 0);

    // The menu action's index is the theme number that gets stored.
    f.view->ActionTheme[2]->trigger();
    EXPECT_EQ(TReg(f.m.ctx).ReadInteger("Fonts", "DefaultTheme", -1), 2);
}

TEST(ViewThemes, CustomJpegIsDecodedScaledToTheViewHeight)
{
    ViewFixture f;
    f.view->resize(300, 245);
    f.view->show();
    // The scaled height depends on the viewport, so the test waits until the layout has given it
    // 245 pixels.
    ASSERT_TRUE(kivWaitFor([&] { return f.view->View()->viewport()->height() == 245; }));
    const QString dir = f.m.dir.path() + "/";
    WritePicture(dir + "tall.jpg", 64, 1000, "JPG");
    WritePicture(dir + "mid.jpeg", 64, 480, "JPG");
    WritePicture(dir + "small.jpg", 64, 200, "JPG");
    WritePicture(dir + "pic.BMP", 33, 44, "BMP");
    QFile bad(dir + "bad.jpg");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    TConversationText* text = f.view->View();

    f.m.prompts.files.enqueue(dir + "tall.jpg");
    EXPECT_TRUE(f.view->ActionCThemeExecute());
    EXPECT_TRUE(f.m.prompts.asked.back().filter.contains("Bitmap File (*.bmp)"));
    // The picture is halved until it fits the viewport's 245: 1000 → 500 → 250 → 125. The same
    // rule takes 480 to 240, leaves 200 as it is, and does not scale the BMP.
    EXPECT_EQ(text->BackgroundPicture().height(), 125); // an eighth
    EXPECT_EQ(text->BackgroundModeNow(), BackgroundMode::Centered);
    EXPECT_FALSE(text->GutterOn());
    // A custom picture is not stored as the default theme, so the fresh value 1 stays.
    EXPECT_EQ(TReg(f.m.ctx).ReadInteger("Fonts", "DefaultTheme", -1), 1); // not written

    const struct
    {
        const char* file;
        bool loads;
        int height;
    } cases[] = {{"mid.jpeg", true, 240}, {"small.jpg", true, 200}, {"pic.BMP", true, 44},
                 {"bad.jpg", false, 44},  {"", false, 44},          {"missing.jpg", false, 44}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.view->LoadCustomImage(dir + c.file), c.loads) << c.file;
        EXPECT_EQ(text->BackgroundPicture().height(), c.height) << c.file;
    }
    EXPECT_FALSE(f.view->ActionCThemeExecute()); // cancelled
    EXPECT_EQ(text->BackgroundPicture().height(), 44);
}

// --- A long conversation -----------------------------------------------------------------

TEST(ViewScroll, NewestLineStaysInSightUnlessScrolledUp)
{
    ViewFixture f;
    f.view->resize(300, 120);
    f.view->show();
    QScrollBar* bar = f.view->View()->verticalScrollBar();
    // Sixty lines overflow the 120-pixel view, so the scroll bar gets a range.
    for (int i = 0; i < 60; ++i)
        f.view->ShowOwnLine(QString("line %1\r\n").arg(i));
    ASSERT_TRUE(kivWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    bar->setValue(0);
    for (int i = 0; i < 20; ++i)
        f.view->ShowOwnLine(QString("more %1\r\n").arg(i));
    // Pending scroll events get time to run; a view held at the top must still show 0 afterwards.
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
