// FontSpec and colour text as a partner or the themes file sends them.
#include "FuzzInput.h"

#include "conversation/ColorText.h"
#include "conversation/FontSpec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzText(data, size);
    const FontSpec spec = FontSpec::Parse(text);
    const FontDesc drawn = spec.Drawn();
    FUZZ_CHECK(drawn.size >= MinDrawnFontSize && drawn.size <= MaxDrawnFontSize);
    FUZZ_CHECK(!drawn.face.isEmpty());
    FUZZ_CHECK(FontSpec::Parse(spec.Build()).size == spec.size);
    // What the strict reader takes reads as Parse reads it; what is built always reads.
    const std::optional<FontSpec> read = FontSpec::Read(text);
    FUZZ_CHECK(!read || *read == spec);
    FUZZ_CHECK(FontSpec::Read(spec.Build()) == spec);
    if (const auto color = ColorFromText(text)) {
        FUZZ_CHECK(ColorFromText(ColorToText(*color)) == color);
        (void)ColorToRgb(*color);
    }
    (void)ColorFromText(text, clBlack);
    return 0;
}
