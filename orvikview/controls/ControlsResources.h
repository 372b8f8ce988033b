// Registers the painted controls' Qt resources (the fader knob) built into the GUI library.
#pragma once

// Safe to call often; the resources of a static library are not registered until called.
void initControlsResources();
