#pragma once

#include "platform/Prompts.h"

#include <QList>
#include <QQueue>
#include <functional>

// Prompts answered from scripts, one queue per kind of prompt. Every prompt is recorded in
// `asked`, in order. With nothing queued the prompt still returns at once with the refusing
// default: Cancel (No for Yes/No boxes, Ok for an Ok-only box) or nullopt.
//   prompts.messages.enqueue(Prompts::Answer::Yes);
//   prompts.inputs.enqueue(QString("Bob"));
//   ... code under test ...
//   ASSERT_EQ(prompts.asked.size(), 1);
//   EXPECT_EQ(prompts.asked[0].text, "Are you sure?");
class PromptsScripted : public Prompts
{
public:
    enum class Kind
    {
        Message,
        Input,
        OpenFile,
        OpenFiles,
        SaveFile,
        Font,
        Color,
        Choice,
        Settings
    };

    struct Record
    {
        Kind kind = Kind::Message;
        QWidget* parent = nullptr;
        QString caption;
        QString text; // message text, or the input box's label
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString initial; // input's initial text, saveFile's proposed name
        QString folder;
        QString filter;
        Font font;         // font's initial value
        quint32 color = 0; // color's initial value
        int minSize = 0;
        int maxSize = 0;
        QStringList items;       // choice's entries
        int current = -1;        // choice's selected entry
        QList<Setting> settings; // settings' values as they started
        bool scripted = false;   // false when the default answer was given
    };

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
    std::optional<int> choice(QWidget* parent, const QString& caption, const QString& label,
                              const QStringList& items, int current) override;
    std::optional<QList<int>> settings(QWidget* parent, const QString& caption,
                                       const QList<Setting>& settings) override;

    // Number of prompts of one kind asked so far.
    int count(Kind kind) const;

    QQueue<Answer> messages;
    QQueue<std::optional<QString>> inputs;
    QQueue<std::optional<QString>> files; // openFile and saveFile
    QQueue<std::optional<QStringList>> fileLists;
    QQueue<std::optional<Font>> fonts;
    QQueue<std::optional<quint32>> colors;
    QQueue<std::optional<int>> choices;
    QQueue<std::optional<QList<int>>> settingValues;

    QList<Record> asked;
    // Runs as each prompt is shown, before it answers (e.g. to let a timer fire meanwhile).
    std::function<void(const Record&)> onPrompt;

private:
    template <typename T> T take(QQueue<T>& queue, Record record, T fallback);
};
