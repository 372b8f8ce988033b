// One side of an LN channel in the parameter image, as the shared channel view.
#include "backends/toviklib/image/LnChannel.h"

namespace tovik::ln {

// Builds a view of pointers into the caller's image, so a write through it changes the image at
// once. Gain and delay are wider than a byte and may lie misaligned, hence packedField. Members
// that a side lacks are left unassigned here.
LnChannel inputOf(PresetParas& image, int ch)
{
    InputChannel& in = image.in[ch];
    LnChannel c;
    c.mute = &in.mute;
    c.inverse = &in.inv;
    c.gainDb = qimo::packedField(&in.gain);
    c.delay = qimo::packedField(&in.delay);
    c.comp = &in.comp;
    c.peq = in.peq;
    // Taken from the array itself, 7 here and 9 for an output, so it follows the record.
    c.bands = static_cast<int>(sizeof in.peq / sizeof in.peq[0]);
    c.link = &in.link;
    return c;
}

LnChannel outputOf(PresetParas& image, int ch)
{
    OutputChannel& out = image.out[ch];
    LnChannel c;
    c.mute = &out.mute;
    c.inverse = &out.inv;
    c.gainDb = qimo::packedField(&out.gain);
    c.delay = qimo::packedField(&out.delay);
    c.limit = &out.limit;
    c.filter = &out.hlpf;
    c.peq = out.peq;
    c.bands = static_cast<int>(sizeof out.peq / sizeof out.peq[0]);
    c.link = &out.link;
    c.solo = &out.solo;
    return c;
}

} // namespace tovik::ln
