#pragma once

#include "platform/Prompts.h"

// The real dialogs: message boxes, input boxes, file and font dialogs of Qt Widgets.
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
    std::optional<quint32> color(QWidget* parent, quint32 initial) override;
};
