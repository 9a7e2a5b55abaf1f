/*
 * Test helpers for private message windows: reading the character format drawn at a given text in
 * a window's view, and closing every such window of a main window.
 */
#include "PMSupport.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QTextCharFormat FormatOf(const TfrmPM* pm, const QString& part)
{
    QTextDocument* doc = pm->View().View()->document();
    const QTextCursor found = doc->find(part);
    if (found.isNull())
        return {};
    QTextCursor at(doc);
    // A cursor's charFormat is that of the character before its position, so one past the match
    // start yields the first matched character's format.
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
