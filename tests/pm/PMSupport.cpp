#include "PMSupport.h"

#include "core/RegDataUnit.h"
#include "fakes/TestMain.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

PMMember::PMMember()
{
    ctx.programDir = realProgramDir();
}

void PMMember::storeLogon(const QString& user, const QString& password, const QString& code,
                          quint16 port)
{
    name = user;
    TestMember::storeLogon(user, password, code, port);
}

TfrmMain& PMMember::logOn(KivNet& net)
{
    window = std::make_unique<TfrmMain>(ctx);
    window->Listener().SetListenAddress(NetAddress::LocalHost());
    window->show();
    const bool online = kivWaitFor([&] {
        return net.onlineUsers().contains(name) && window->Session().IsConnected();
    });
    EXPECT_TRUE(online) << name.toStdString() << " did not log on";
    return *window;
}

QStringList PMMember::playedSounds() const
{
    QStringList played = sounds.played;
    played.removeAll(soundFile("friend.wav"));
    return played;
}

QStringList PMMember::errors() const
{
    QStringList texts;
    for (const QString& line : window->FErrorLog()) {
        const qsizetype at = line.indexOf(": ");
        texts << (at < 0 ? line : line.mid(at + 2));
    }
    return texts;
}

QString ViewText(const TfrmPM* pm)
{
    QString text = pm->View().View()->document()->toPlainText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

QTextCharFormat FormatOf(const TfrmPM* pm, const QString& part)
{
    QTextDocument* doc = pm->View().View()->document();
    const QTextCursor found = doc->find(part);
    if (found.isNull())
        return {};
    QTextCursor at(doc);
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

void CloseAllPMWindows(TfrmMain& main)
{
    for (QWidget* form : main.Forms()) {
        if (qobject_cast<TfrmPM*>(form))
            form->close();
    }
    // Closed windows free themselves at the next deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::optional<NetFrame> FrameFrom(KivNet& net, const QString& user, int command, qsizetype from,
                                  int timeoutMs)
{
    return net.waitForFrame(
        [&](const NetFrame& f) { return f.user == user && f.command == command; }, timeoutMs,
        from);
}
