#pragma once

#include <QString>

// Sound effects and the system beep.
class Sounds
{
public:
    virtual ~Sounds() = default;
    virtual void play(const QString& file) = 0;
    virtual void beep() = 0;
};
