// Text dumps of a scene and of a receive entry that the sessions write into their logs.
#pragma once

#include "backends/sevralib/scene/TQ508SceneInfo.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"
#include "backends/sevralib/tq/TqReplies.h"

#include <string>

namespace sevra {

namespace tq508rw {
std::string dumpScene(const TQ508SceneInfo& scene);
// ">>> SDP INFO" and the stream description of the unit's receive entry.
std::string sdpInfoText(const McastRxInfo& entry);
} // namespace tq508rw

namespace tq61w {
std::string dumpScene(const TQ61WSceneInfo& scene);
} // namespace tq61w

} // namespace sevra
