#pragma once

#include "platform/Sounds.h"

#include <QStringList>

// Records the files played, in order, and counts beeps.
class SoundsRecorder : public Sounds
{
public:
    void play(const QString& file) override { played << file; }
    void beep() override { ++beeps; }

    QStringList played;
    int beeps = 0;
};
