// Registers the pages' Qt resources (the compiled Qt Quick pages, the page icons) built into the GUI library.
#pragma once

// Safe to call often; the resources of a static library are not registered until called.
void initPagesResources();
