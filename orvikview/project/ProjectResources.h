// Registers the project view's Qt resources (device-type and line-array icons).
#pragma once

// Safe to call often; the resources of a static library are not registered until called.
void initProjectResources();
