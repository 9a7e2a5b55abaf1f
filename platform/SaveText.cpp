/*
 * Saves text by asking for a file name through Prompts, adding .txt and its own replace question
 * where needed, and writing the bytes through ReplaceFile.
 */
#include "platform/SaveText.h"

#include "platform/Prompts.h"
#include "platform/ReplaceFile.h"

#include <QFileInfo>

bool SaveTextThroughPrompts(Prompts& prompts, QWidget* parent, const QString& caption,
                            const QString& folder, const QString& filter, const QByteArray& bytes)
{
    const std::optional<QString> chosen =
        prompts.saveFile(parent, caption, folder, QString(), filter);
    // A cancelled dialog or an empty name writes nothing.
    if (!chosen || chosen->isEmpty())
        return false;
    QString file = *chosen;
    // A name such as notes becomes notes.txt; the dialog confirmed only notes, so replacing is
    // asked about here.
    if (QFileInfo(file).suffix().isEmpty()) {
        file += QStringLiteral(".txt");
        if (!MayReplace(prompts, parent, caption, file))
            return false;
    }
    if (!ReplaceFile(file, bytes)) {
        prompts.message(parent, caption,
                        QStringLiteral("Cannot write \"") + file + QStringLiteral("\"."),
                        Prompts::Icon::Error, Prompts::Buttons::Ok);
        return false;
    }
    return true;
}

bool MayReplace(Prompts& prompts, QWidget* parent, const QString& caption, const QString& file)
{
    // No question is asked when the file is absent; any answer but Yes refuses.
    return !QFileInfo::exists(file) ||
           prompts.message(parent, caption,
                           file + QStringLiteral(" already exists.\nDo you want to replace it?"),
                           Prompts::Icon::Warning, Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
}
