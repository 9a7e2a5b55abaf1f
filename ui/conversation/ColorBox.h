#pragma once

#include "conversation/ColorText.h"

#include <QComboBox>

class Prompts;

// A drop-down list of colours as the messenger names them: a custom colour entry first
// ("Custom...", which opens the colour dialog), then the standard, extended and system
// colours, each with a swatch and a readable name ("Money Green" for clMoneyGreen). The
// chosen colour's text (ColorToText) is what the settings keep.
class TColorBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TColorBox(Prompts* prompts, QWidget* parent = nullptr);

    // The colour of the selected entry (the custom entry holds the last custom colour).
    TColor Selected() const;
    // Selects the named entry of that value, else puts the value into the custom entry and
    // selects that; emits nothing.
    void SetSelected(TColor color);

    // "MoneyGreen" for "clMoneyGreen", words split: "Money Green".
    static QString ReadableName(const QString& colorName);

signals:
    // The member chose another entry or a custom colour.
    void colorChanged(TColor color);

private:
    void SetCustom(TColor color);
    void PickCustom();

    Prompts* m_prompts;
};
