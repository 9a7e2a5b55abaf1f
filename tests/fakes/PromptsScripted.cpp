/*
 * Each prompt fills a Record with the arguments that matter to its kind, then hands it to take
 * with its queue and refusing default; take records the prompt, notifies the hook and answers.
 * openFile and saveFile both draw on the files queue, so answers queued there are used in whatever
 * order either kind is asked. count tallies the recorded prompts of one kind.
 */
#include "fakes/PromptsScripted.h"

template <typename T> T PromptsScripted::take(QQueue<T>& queue, Record record, T fallback)
{
    // Set before recording, so a test can tell scripted answers from defaults.
    record.scripted = !queue.isEmpty();
    asked.append(record);
    // The hook runs before the queue is read, so an answer it enqueues is the one this prompt
    // returns, though the record already says unscripted.
    if (onPrompt)
        onPrompt(record);
    return queue.isEmpty() ? fallback : queue.dequeue();
}

Prompts::Answer PromptsScripted::message(QWidget* parent, const QString& caption,
                                         const QString& text, Icon icon, Buttons buttons)
{
    Record r;
    r.kind = Kind::Message;
    r.parent = parent;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    // Any button set other than Ok and YesNo answers Cancel when nothing is queued.
    Answer fallback = Answer::Cancel;
    if (buttons == Buttons::Ok)
        fallback = Answer::Ok;
    else if (buttons == Buttons::YesNo)
        fallback = Answer::No;
    return take(messages, r, fallback);
}

std::optional<QString> PromptsScripted::input(QWidget* parent, const QString& caption,
                                              const QString& label, const QString& initial)
{
    Record r;
    r.kind = Kind::Input;
    r.parent = parent;
    r.caption = caption;
    r.text = label;
    r.initial = initial;
    // An empty queue gives nullopt, the refusal every optional prompt returns.
    return take(inputs, r, std::optional<QString>());
}

std::optional<QString> PromptsScripted::openFile(QWidget* parent, const QString& caption,
                                                 const QString& folder, const QString& filter)
{
    Record r;
    r.kind = Kind::OpenFile;
    r.parent = parent;
    r.caption = caption;
    r.folder = folder;
    r.filter = filter;
    return take(files, r, std::optional<QString>());
}

std::optional<QStringList> PromptsScripted::openFiles(QWidget* parent, const QString& caption,
                                                      const QString& folder, const QString& filter)
{
    Record r;
    r.kind = Kind::OpenFiles;
    r.parent = parent;
    r.caption = caption;
    r.folder = folder;
    r.filter = filter;
    return take(fileLists, r, std::optional<QStringList>());
}

std::optional<QString> PromptsScripted::saveFile(QWidget* parent, const QString& caption,
                                                 const QString& folder, const QString& name,
                                                 const QString& filter)
{
    Record r;
    r.kind = Kind::SaveFile;
    r.parent = parent;
    r.caption = caption;
    r.folder = folder;
    // The proposed name is kept in initial, the field input uses for its starting text.
    r.initial = name;
    r.filter = filter;
    // Shares its queue with openFile, so a path queued for one is taken by whichever asks first.
    return take(files, r, std::optional<QString>());
}

std::optional<Prompts::Font> PromptsScripted::font(QWidget* parent, const Font& initial,
                                                   int minSize, int maxSize)
{
    Record r;
    r.kind = Kind::Font;
    r.parent = parent;
    r.font = initial;
    r.minSize = minSize;
    r.maxSize = maxSize;
    return take(fonts, r, std::optional<Font>());
}

std::optional<quint32> PromptsScripted::color(QWidget* parent, quint32 initial)
{
    Record r;
    r.kind = Kind::Color;
    r.parent = parent;
    r.color = initial;
    return take(colors, r, std::optional<quint32>());
}

int PromptsScripted::count(Kind kind) const
{
    int n = 0;
    // Counts every recorded prompt of the kind, whether scripted or answered by default.
    for (const Record& r : asked)
        n += r.kind == kind ? 1 : 0;
    return n;
}

std::optional<int> PromptsScripted::choice(QWidget* parent, const QString& caption,
                                           const QString& label, const QStringList& items,
                                           int current)
{
    Record r;
    r.kind = Kind::Choice;
    r.parent = parent;
    r.caption = caption;
    r.text = label;
    r.items = items;
    r.current = current;
    return take(choices, r, std::optional<int>());
}

std::optional<QList<int>> PromptsScripted::settings(QWidget* parent, const QString& caption,
                                                    const QList<Setting>& settings)
{
    Record r;
    r.kind = Kind::Settings;
    r.parent = parent;
    r.caption = caption;
    // Kept as passed, so a test can check the starting values after the prompt returns.
    r.settings = settings;
    return take(settingValues, r, std::optional<QList<int>>());
}
