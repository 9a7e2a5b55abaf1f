/*
 * Turns the capture device's formats and settings into prompts and applies back to the grabber
 * only what the member picked. Each function returns at once without prompts, tells the member
 * when the device offers nothing, and leaves the device untouched when the prompt is cancelled.
 */
#include "ui/media/DeviceDialogs.h"

#include "platform/Prompts.h"
#include "platform/media/VideoGrabber.h"

namespace {

const QString FormatCaption = QStringLiteral("Video Format");
const QString OptionsCaption = QStringLiteral("Device Options");

} // namespace

void ShowFormatDialog(QWidget* parent, Prompts* prompts, VideoGrabber& video)
{
    if (!prompts)
        return;
    const QList<VideoFormat> formats = video.VideoFormats();
    if (formats.isEmpty()) {
        prompts->message(parent, FormatCaption,
                         QStringLiteral("The video device offers no formats to choose from."),
                         Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    QStringList items;
    for (const VideoFormat& format : formats)
        items << format.Text();
    // Item i stands for formats[i]; a current format missing from the list gives indexOf -1 as the
    // preselection.
    const auto chosen =
        prompts->choice(parent, FormatCaption, QStringLiteral("The picture the device sends:"),
                        items, int(formats.indexOf(video.CurrentVideoFormat())));
    // The range check drops an index the prompt gives outside the list, and picking the format
    // already in use calls nothing.
    if (chosen && *chosen >= 0 && *chosen < formats.size() &&
        formats[*chosen] != video.CurrentVideoFormat())
        video.SetVideoFormat(formats[*chosen]);
}

void ShowOptionsDialog(QWidget* parent, Prompts* prompts, VideoGrabber& video)
{
    if (!prompts)
        return;
    const QList<VideoSetting> offered = video.VideoSettings();
    if (offered.isEmpty()) {
        prompts->message(parent, OptionsCaption,
                         QStringLiteral("The video device offers no settings of its own."),
                         Prompts::Icon::Information, Prompts::Buttons::Ok);
        return;
    }
    QList<Prompts::Setting> settings;
    // Built in the same order as offered, so answer i belongs to offered[i]; the loop below stops
    // at the shorter of the two lists.
    for (const VideoSetting& s : offered)
        settings.append({s.name, s.minimum, s.maximum, s.value, s.standard, s.choices});
    const auto chosen = prompts->settings(parent, OptionsCaption, settings);
    if (!chosen)
        return;
    // Only what the member changed: the others stay as the device has them.
    for (qsizetype i = 0; i < offered.size() && i < chosen->size(); ++i)
        if (chosen->at(i) != offered[i].value)
            video.SetVideoSetting(offered[i].key, chosen->at(i));
}
