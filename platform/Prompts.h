#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// Every message box, input box and file dialog goes through here, so a test can answer it.
class Prompts
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    struct Font
    {
        QString face;
        quint32 color = 0; // colour value as stored ($00BBGGRR)
        int size = 10;
        bool bold = false;
        bool italic = false;
    };

    virtual ~Prompts() = default;

    virtual Answer message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                           Buttons buttons) = 0;
    virtual std::optional<QString> input(QWidget* parent, const QString& caption,
                                         const QString& label, const QString& initial) = 0;
    virtual std::optional<QString> openFile(QWidget* parent, const QString& caption,
                                            const QString& folder, const QString& filter) = 0;
    virtual std::optional<QStringList> openFiles(QWidget* parent, const QString& caption,
                                                 const QString& folder, const QString& filter) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, const QString& caption,
                                            const QString& folder, const QString& name,
                                            const QString& filter) = 0;
    virtual std::optional<Font> font(QWidget* parent, const Font& initial, int minSize,
                                     int maxSize) = 0;
    // The colour dialog, starting at `initial` (as stored, $00BBGGRR); nullopt when cancelled.
    virtual std::optional<quint32> color(QWidget* /*parent*/, quint32 /*initial*/)
    {
        return std::nullopt;
    }
};
