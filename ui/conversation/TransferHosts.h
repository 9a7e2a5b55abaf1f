#pragma once

#include "core/Invitations.h"

#include <QString>

// What the file transfer windows ask of the window that made them: the main window
// implements these, and a test may stand in for it. A window never reaches its owner
// otherwise.

// What every transfer window asks for; all the sending window needs. The others add to it
// (virtually, so that one owner implements them all as one).
class TransferWindowHost
{
public:
    virtual ~TransferWindowHost() = default;

    virtual void LogError(const QString& text) = 0;
};

// The send-file wizard's owner: where packages are made, the offers the listener serves, and
// the invitation through the server.
class FileWizHost : public virtual TransferWindowHost
{
public:
    virtual QString FilesDir() const = 0; // the member's Files folder
    virtual FileOfferList& FileOffers() = 0;
    // Sends the file invitation (1080) with its notice, only while the server is connected.
    virtual void InviteToFileTransfer(const QString& user, const QString& path, int kind) = 0;
};

// The receiving window's owner: where received files go and the name the request carries.
class FilesInHost : public virtual TransferWindowHost
{
public:
    virtual QString FilesDir() const = 0;
    virtual QString OwnUserName() const = 0;
};
