#pragma once

#include "fakes/TestMember.h"
#include "ui/main/Main.h"

#include <QString>
#include <memory>

// A member whose main window finds the built assets, with helpers to seed and read settings.
struct UiMember : TestMember
{
    UiMember();

    void setString(const QString& section, const QString& name, const QString& value);
    void setInteger(const QString& section, const QString& name, int value);
    std::optional<Registry::Value> stored(const QString& section, const QString& name) const;
    // Logs on as `user` to the server on 127.0.0.1 at `port`.
    void setServer(const QString& user, quint16 port);
    // Points the session at a local port where nothing listens.
    void setRefusingServer();

    std::unique_ptr<TfrmMain> makeWindow();

    QString dataPath(const QString& name) const { return ctx.dataDir + name; }
    // The error log lines as the file holds them.
    QStringList errorLogFile() const;
};

// True when some line of `lines` contains `part`.
bool anyContains(const QStringList& lines, const QString& part);
