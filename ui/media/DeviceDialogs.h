#pragma once

class Prompts;
class QWidget;
class VideoGrabber;

// The capture device's own dialogs, as the cam windows' and the cam wizard's "Format" and
// "Options" buttons open them, through the prompts: the formats the device offers and the
// adjustments it exposes. What the member chooses applies to the running preview at once and
// is kept with the device settings; Cancel changes nothing, and a device that offers nothing
// says so.
//   connect(ButFormat, &QPushButton::clicked, this, [this] {
//       ShowFormatDialog(this, m_ctx.prompts, *m_video); });
void ShowFormatDialog(QWidget* parent, Prompts* prompts, VideoGrabber& video);
void ShowOptionsDialog(QWidget* parent, Prompts* prompts, VideoGrabber& video);
