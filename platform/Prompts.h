#pragma once

#include <QList>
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

    // One value of a settings dialog: a whole number within its range, or one of its choices
    // (the value the choice's index).
    struct Setting
    {
        QString name;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        int standard = 0; // what "Defaults" puts back
        QStringList choices;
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
    // A list to pick one entry from, `current` selected (-1: none); the index picked, or
    // nullopt when cancelled.
    virtual std::optional<int> choice(QWidget* /*parent*/, const QString& /*caption*/,
                                      const QString& /*label*/, const QStringList& /*items*/,
                                      int /*current*/)
    {
        return std::nullopt;
    }
    // A dialog of several settings, starting at their values; the values chosen, in their
    // order, or nullopt when cancelled.
    virtual std::optional<QList<int>> settings(QWidget* /*parent*/, const QString& /*caption*/,
                                               const QList<Setting>& /*settings*/)
    {
        return std::nullopt;
    }
};
