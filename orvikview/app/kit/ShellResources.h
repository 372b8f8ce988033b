// Registers the shell's Qt resources (style template, icons) built into the GUI library.
#pragma once

// Safe to call often; the resources of a static library are not registered until called.
void initShellResources();
