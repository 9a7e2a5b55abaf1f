/*
 * Declares the Qt Widgets implementation of the Prompts interface: each override shows one modal
 * dialog on parent and returns once it closes. A cancelled dialog gives an empty optional. message
 * instead gives the box's refusing answer when the box is left without a button, and settings
 * gives one value per setting, in the list's order.
 */
#pragma once

#include "platform/Prompts.h"

// The real dialogs: message boxes, input boxes, file, font and colour dialogs of Qt Widgets, a
// list to pick from and a form of settings.
class PromptsWidgets : public Prompts
{
public:
    Answer message(QWidget* parent, const QString& caption, const QString& text, Icon icon,
                   Buttons buttons) override;
    std::optional<QString> input(QWidget* parent, const QString& caption, const QString& label,
                                 const QString& initial) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) override;
    std::optional<QStringList> openFiles(QWidget* parent, const QString& caption,
                                         const QString& folder, const QString& filter) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& name, const QString& filter) override;
    std::optional<Font> font(QWidget* parent, const Font& initial, int minSize,
                             int maxSize) override;
    // Colours are passed in and returned as $00BBGGRR, with red in the low byte.
    std::optional<quint32> color(QWidget* parent, quint32 initial) override;
    std::optional<int> choice(QWidget* parent, const QString& caption, const QString& label,
                              const QStringList& items, int current) override;
    std::optional<QList<int>> settings(QWidget* parent, const QString& caption,
                                       const QList<Setting>& settings) override;
};
