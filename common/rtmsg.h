// The local-link codec in one include: framing, header, receive helper, builders and readers.
#pragma once

#include "common/LinkReceiver.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/aes67_summary.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_params.h"
#include "common/rtmsg_read.h"
