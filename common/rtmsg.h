// The local-link codec in one include: framing, header, receive helper, builders and readers.
#pragma once

#include "common/LinkReceiver.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_link.h"
