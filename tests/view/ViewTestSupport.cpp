/*
 * Sets up a member's program directory with coloured test pictures and an optional themes file,
 * then builds a conversation view whose document tests inspect. Describe and FormatAt both walk
 * the document's blocks and their fragments. ViewFixture writes the files before it constructs the
 * view.
 */
#include "ViewTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

QColor PictureColor(int k)
{
    // The hue steps 37 degrees per number and the value rises 5 per number: k=1 gives hue 37,
    // value 105; k=20 gives hue 20 (740 mod 360), value 200.
    return QColor::fromHsv((k * 37) % 360, 200, 100 + k * 5);
}

void WriteTestIcons(const MemberContext& ctx, int missing)
{
    const QString dir = ctx.programDir + "Icons/";
    QDir().mkpath(dir);
    for (int k = 1; k <= 20; ++k) {
        // A `missing` of 0 skips nothing, because k starts at 1.
        if (k == missing)
            continue;
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(PictureColor(k));
        picture.save(dir + QString::number(k) + ".bmp", "BMP");
    }
}

void WriteThemes(const MemberContext& ctx, const QString& text)
{
    const QString dir = ctx.programDir + "Themes/";
    QDir().mkpath(dir);
    QFile file(dir + "themes.kiv");
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
}

QString Describe(const QTextDocument* doc)
{
    QString out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            if (format.isImageFormat()) {
                // One image fragment can hold several adjacent pictures of the same format, so
                // each of its characters adds its own "[name]".
                for (int i = 0; i < f.length(); ++i)
                    out += "[" + format.toImageFormat().name() + "]";
            } else if (format.isAnchor()) {
                // A link without underline is marked "⟨?", so it shows up in the string.
                out += (format.fontUnderline() ? "⟨" : "⟨?") + f.text() + "⟩";
            } else if (format.fontUnderline()) {
                out += "_" + f.text() + "_";
            } else {
                out += f.text();
            }
        }
        // The mark only goes between blocks, so the last block gets none.
        if (block.next().isValid())
            out += "¶";
    }
    return out;
}

QTextCharFormat FormatAt(const QTextDocument* doc, int pos)
{
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // A fragment covers the range [position, position + length).
        if (pos >= f.position() && pos < f.position() + f.length())
            return f.charFormat();
    }
    // A position that no fragment of its block covers, such as the block's end, yields a default
    // format.
    return {};
}

ViewFixture::ViewFixture(ConversationKind kind, int missingIcon, const QString& themes)
{
    WriteTestIcons(m.ctx, missingIcon);
    if (!themes.isEmpty())
        WriteThemes(m.ctx, themes);
    view = std::make_unique<TConversationView>(m.ctx, kind);
    view->FMyName = "Me";
    view->FPartner = "Bob";
}
