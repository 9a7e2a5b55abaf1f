#pragma once

#include "ui/conversation/ConversationHost.h"

// The owner of a private chat window that does nothing with what the window asks of it, for a
// test or a target that looks only at the window and its link.
struct PChatHostIdle : PChatHost
{
    void LogError(const QString&) override {}
    void OpenUrl(const QString&) override {}
    void ViewProfile(const QString&) override {}
    void AddFriend(const QString&) override {}
    void Block(const QString&) override {}
    void StartFileWizard(const QString&) override {}
};
