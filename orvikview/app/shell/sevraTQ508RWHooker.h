// Binds the sSevraTQ508RWView page's signals to the backend server and the project page.
#pragma once

#include "orvikview/app/shell/tqPageHooker.h"

class sSevraTQ508RWView;

class sevraTQ508RWHooker : public tqPageHooker
{
    Q_OBJECT

public:
    sevraTQ508RWHooker() = default;
    // Keeps the context and connects the page's 22 signals. Called once.
    void bind(const DevicePageContext& ctx, sSevraTQ508RWView* page);
};
