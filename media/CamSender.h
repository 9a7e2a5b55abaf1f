#pragma once

#include <QByteArray>

// Where a cam window's frames go: the public cam's link to the cam server, or the private
// cam's own server. The window hands each completed capture to it, paused or not, and closes
// it when the video stops or the window closes.
//   sender.SendFrame(pipeline.Jpeg(), paused); // after every completed capture
//   sender.Close();
class CamSender
{
public:
    virtual ~CamSender() = default;

    virtual void SendFrame(const QByteArray& jpeg, bool paused) = 0;
    virtual void Close() = 0;
};
