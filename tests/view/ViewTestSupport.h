#pragma once

#include "fakes/TestMember.h"
#include "ui/conversation/ConversationView.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Emoticon picture k as the tests draw it: 20 x 20, one colour per number, so a picture in
// the view or a picker cell tells which file it came from.
QColor PictureColor(int k);
// Pictures 1..20 in <programDir>/Icons/, all but `missing` (0 for none).
void WriteTestIcons(const MemberContext& ctx, int missing = 0);
// A themes file in <programDir>/Themes/.
void WriteThemes(const MemberContext& ctx, const QString& text);

// The view's document as one string: plain text as it stands, links "⟨…⟩" (underlined and
// linked), underlined text that is no link "_…_", pictures "[name]", and "¶" for every line
// break.
QString Describe(const QTextDocument* doc);

// The character format that draws document position `pos`.
QTextCharFormat FormatAt(const QTextDocument* doc, int pos);

// A member with the test pictures and a view of the given kind whose partner is "Bob" and
// whose own name is "Me".
struct ViewFixture
{
    explicit ViewFixture(ConversationKind kind = ConversationKind::PrivateChat, int missingIcon = 0,
                         const QString& themes = {});
    TestMember m;
    std::unique_ptr<TConversationView> view;
    QTextDocument* doc() const { return view->View()->document(); }
};
