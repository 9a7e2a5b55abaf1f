// The plain reference of the room bench: a QTextBrowser and a sorted QListWidget side by side,
// fed the room's lines from a QTcpSocket, written the way a Qt program would be written
// without any care for speed: each line split with QString::split, appended in one edit, the
// newest line scrolled into sight; a user added or removed by the list's own search. It shows
// what the room window shows: the sender in the sender's font, emoticons as their pictures,
// links underlined, the users with their pictures. Reports on stdout as the room window's
// program does ("painted N").
//   kivbench_room_plain PORT VIEW_W VIEW_H LIST_W LIST_H
#include "bench/room/PaintReport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdlib>

namespace {

const char* const Codes[] = {":)", ":~", ":o", ":D",  ";-)", ";)", ":!",  ":|", "@-",  "<>",
                             "><", ":?", ":(", ":*(", ":-*", ";O", ";^O", ":@", "O:)", ";p"};

// The socket's readyRead drives readLines, which cuts complete frames and passes each to handle,
// which appends to the browser or edits the list; main must set report for frames to be counted
// and paints reported.
class PlainRoom : public QWidget
{
public:
    PlainRoom(quint16 port, QSize view, QSize list)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        m_browser.setFixedSize(view);
        m_list.setFixedSize(list);
        m_list.setIconSize(QSize(16, 16));
        m_list.setSortingEnabled(true);
        row->addWidget(&m_browser);
        row->addWidget(&m_list);
        for (int i = 0; i < 9; ++i)
            m_icons << QIcon(RoomBench::TreePicture(i));
        // Each picture is registered under its bare file name, such as "7.bmp", so that appendText
        // can insert it with QTextImageFormat::setName alone; code k maps to Codes[k - 1].
        const QString icons = QStringLiteral(KIV_PROGRAM_DIR) + "/Icons/";
        for (int k = 1; k <= 20; ++k) {
            const QString name = QString::number(k) + ".bmp";
            m_browser.document()->addResource(QTextDocument::ImageResource, QUrl(name),
                                              QPixmap(icons + name));
            m_smileys.insert(QString::fromLatin1(Codes[k - 1]), name);
        }
        m_system.setFont(QFont("Tahoma", 9));
        // readLines runs on each readyRead and takes only whole lines, so a frame split across
        // reads stays in the socket's buffer until the rest arrives.
        connect(&m_socket, &QTcpSocket::readyRead, this, &PlainRoom::readLines);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }

    QTextBrowser& Browser() { return m_browser; }
    // Null until main sets it; while null, frames are still handled but not counted.
    RoomBench::PaintReport* report = nullptr;

private:
    void readLines()
    {
        while (m_socket.canReadLine()) {
            const QString line = QString::fromUtf8(m_socket.readLine()).trimmed();
            // The line was trimmed of its two leading spaces and "\r\n", so a four-digit code puts
            // '<' at 4: "1025<a{p}b{pe>" gives open 4, end 10, code 1025 and params "a{p}b".
            // Shorter codes or a missing "{pe>" drop the line uncounted.
            const int open = int(line.indexOf('<'));
            const int end = int(line.indexOf("{pe>"));
            if (open < 4 || end < open)
                continue;
            handle(line.left(open).toInt(), line.mid(open + 1, end - open - 1));
            if (report)
                report->FrameRead();
        }
    }

    void handle(int code, const QString& params)
    {
        // For 1025 the fields are sender, then text at 2 and the font spec at 3.
        const QStringList p = params.split("{p}");
        switch (code) {
        case 1000:
            // The join request is answered with a 1021 frame.
            m_socket.write("  1021<Lobby{p}plain{p}0{p}1{p}0{p}{pe>\r\n");
            break;
        case 1022: {
            // Users, joined by "{cl}", come before "{pr}"; the room entry after it has "{rm}"
            // fields, the fifth of which is the welcome text.
            const QStringList parts = params.split("{pr}");
            if (parts.size() > 1) {
                const QStringList entry = parts[1].split("{rm}");
                if (entry.size() > 4)
                    appendSystem(unescape(entry[4]) + "\n");
            }
            for (const QString& user : parts[0].split("{cl}", Qt::SkipEmptyParts))
                addUser(user);
            break;
        }
        case 1025:
            if (p.size() > 3)
                appendText(p[0], unescape(p[2]), p[3]);
            break;
        case 1027: {
            QString user = params;
            // The entry ends in "{cl}", which would otherwise stay in the rating fields; the
            // arrival line is written even when the name was listed already.
            user.remove("{cl}");
            const QString name = addUser(user);
            appendSystem("User: (" + name + ") has entered the room\n");
            break;
        }
        case 1028: {
            appendSystem("User: (" + params + ") has left the room\n");
            // Deleting a QListWidgetItem takes it out of the list; an exact match keeps "anna7"
            // from removing "anna79".
            qDeleteAll(m_list.findItems(params, Qt::MatchExactly));
            break;
        }
        default:
            break;
        }
    }

    static QString unescape(QString text)
    {
        // Works on its own copy: "a{c}b{n}" becomes "a,b" and a newline.
        return text.replace("{r}", "\r").replace("{n}", "\n").replace("{c}", ",");
    }

    QString addUser(const QString& entry)
    {
        const QStringList fields = entry.split("{u}");
        // Fields are name, rating, gender; fewer than three, or a name already listed, adds
        // nothing, and the duplicate check searches the whole list.
        if (fields.size() < 3 || !m_list.findItems(fields[0], Qt::MatchExactly).isEmpty())
            return fields[0];
        const int rating = fields[1].toInt(), gender = fields[2].toInt();
        // Ratings 0 to 2 pick gender + 3 * rating, so rating 2 and gender 1 give picture 7; higher
        // ratings use the gender alone, and an index past the nine pictures gives an empty icon.
        new QListWidgetItem(m_icons.value(rating <= 2 ? gender + 3 * rating : gender), fields[0],
                            &m_list);
        return fields[0];
    }

    void appendSystem(const QString& text)
    {
        QTextCursor cursor(m_browser.document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(text, m_system);
        cursor.endEditBlock();
        scrollToEnd();
    }

    // The sender's FontSpec: face, "$00BBGGRR", size, style.
    static QTextCharFormat formatOf(const QString& fontSpec)
    {
        const QStringList f = fontSpec.split("{f}");
        QTextCharFormat format;
        if (f.size() < 4)
            return format;
        QFont font(f[0], f[2].toInt());
        // Style bit 1 is bold and bit 2 italic, so 3 sets both.
        font.setBold(f[3].toInt() & 1);
        font.setItalic(f[3].toInt() & 2);
        format.setFont(font);
        // mid(1) drops the '$' and the low byte is red: "$00800000" gives 0x800000, that is blue
        // 128, green 0, red 0.
        const uint bgr = f[1].mid(1).toUInt(nullptr, 16);
        format.setForeground(QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff));
        return format;
    }

    void appendText(const QString& sender, const QString& text, const QString& fontSpec)
    {
        const QTextCharFormat format = formatOf(fontSpec);
        QTextCursor cursor(m_browser.document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(sender + ": ", format);
        // Splitting on single spaces keeps empty words for doubled spaces, and each gets its space
        // back below, so the spacing is kept.
        const QStringList words = text.split(' ');
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString& word = words[i];
            if (i > 0)
                cursor.insertText(" ", format);
            if (const auto smiley = m_smileys.constFind(word); smiley != m_smileys.cend()) {
                QTextImageFormat image;
                image.setName(*smiley);
                cursor.insertImage(image);
            } else if (word.startsWith("http://") || word.startsWith("mailto:")) {
                // A link keeps the sender's font and colour and adds the anchor and underline.
                QTextCharFormat link = format;
                link.setAnchor(true);
                link.setAnchorHref(word);
                link.setFontUnderline(true);
                cursor.insertText(word, link);
            } else {
                cursor.insertText(word, format);
            }
        }
        cursor.insertText("\n", format);
        cursor.endEditBlock();
        scrollToEnd();
    }

    void scrollToEnd()
    {
        QScrollBar* bar = m_browser.verticalScrollBar();
        // Set after the insertion, so the maximum already covers the new line.
        bar->setValue(bar->maximum());
    }

    QTcpSocket m_socket;
    QTextBrowser m_browser;
    QListWidget m_list;
    QList<QIcon> m_icons;
    QHash<QString, QString> m_smileys;
    QTextCharFormat m_system;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    RoomBench::ChoosePlatform();
    QApplication app(argc, argv);
    PlainRoom room(quint16(std::atoi(argv[1])), QSize(std::atoi(argv[2]), std::atoi(argv[3])),
                   QSize(std::atoi(argv[4]), std::atoi(argv[5])));
    // Only the browser's viewport is watched, so paints of the list alone report nothing.
    RoomBench::PaintReport report(room.Browser().viewport());
    room.report = &report;
    room.setWindowTitle(QStringLiteral("Chat Room - Lobby"));
    room.show();
    room.activateWindow();
    // The sizes are read after pending events run, so the shown window has been laid out.
    QCoreApplication::processEvents();
    report.Announce(room.Browser().size(), QSize());
    return app.exec();
}
