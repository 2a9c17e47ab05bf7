#include "app/TickRules.h"

#include "disk/ReadingText.h"

namespace marlune {

TickInputs ReadTickInputs(const ComboList& drive, const ComboList& unit, const ComboList& usedOrFree,
                          const ComboList& background, const ComboList& textColour)
{
    return {drive.SelectedText(), usedOrFree.ItemIndex(), unit.ItemIndex(), background.ItemIndex(),
            textColour.ItemIndex()};
}

void RunTick(const TickInputs& inputs, ReadingPainter& painter, const SpaceQuery& drives,
             const RegionalSettings& regional)
{
    // One look at the background a tick: the erase and the new reading are
    // painted on the same colour.
    const Colour back = BackgroundColour(inputs.backgroundIndex);
    painter.EraseLast(back);
    const Colour text = TextColour(inputs.textColourIndex);
    const std::string reading = BuildReadingText(inputs.driveText, inputs.usedOrFreeIndex, inputs.unitIndex, drives,
                                                 regional);
    painter.Paint(reading, text, back);
}

}  // namespace marlune
