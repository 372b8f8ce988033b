// Registers the block views' Qt resources (icons) built into the GUI's base library.
#pragma once

void initViewsResources();
