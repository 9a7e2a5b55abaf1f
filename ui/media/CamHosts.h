#pragma once

#include <QString>

// What the cam windows ask of the window that made them: the main window implements these,
// and a test may stand in for it. A cam window never reaches its owner otherwise.

// The member's own cam windows: the public one now, the private one alike.
class CamWindowHost
{
public:
    virtual ~CamWindowHost() = default;

    virtual void LogError(const QString& text) = 0;
    // The member's user name.
    virtual QString CamUserName() const = 0;
    // No video device was found earlier in this run: the next cam window starts no video.
    virtual bool NoVideo() const = 0;
    virtual void SetNoVideo() = 0;
    // Where "Save Log" starts (the Files folder, ending in '/').
    virtual QString FilesFolder() const = 0;
    // The member's own cam status digit: stored, and sent to the server while connected.
    virtual void SetCamStatus(const QString& status) = 0;
    // Stored only.
    virtual void StoreCamStatus(const QString& status) = 0;
};

// The public cam window's owner: where the cam server is.
class PubCamHost : public CamWindowHost
{
public:
    virtual QString CamServerAddress() const = 0;
    virtual QString CamServerPort() const = 0;
};

// The private cam window's owner: the port its cam server listens on.
class PrivateCamHost : public CamWindowHost
{
public:
    // The cam listen port of the settings (decimal text).
    virtual QString CamListenPort() const = 0;
};

// The cam wizard's owner.
class CamWizHost
{
public:
    virtual ~CamWizHost() = default;

    virtual void LogError(const QString& text) = 0;
    // A web page in the member's browser.
    virtual void OpenUrl(const QString& url) = 0;
    virtual bool NoVideo() const = 0;
    virtual void SetNoVideo() = 0;
    // Where snapshots go (the SnapShot folder, ending in '/').
    virtual QString SnapShotFolder() const = 0;
};

// The cam viewer window's owner.
class CamViewerHost
{
public:
    virtual ~CamViewerHost() = default;

    virtual void LogError(const QString& text) = 0;
    virtual QString CamUserName() const = 0;
    // The Cams folder (ending in '/'); saved pictures go into a folder per cam owner in it.
    virtual QString CamsFolder() const = 0;
};
