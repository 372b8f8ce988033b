// Binds the TQ508RW page's signals to the backend server and the project page.
#pragma once

#include "orvikview/app/shell/tqPageHooker.h"

class sevraTQ508RWHooker : public tqPageHooker
{
    Q_OBJECT

public:
    sevraTQ508RWHooker() = default;
    // Stores the window and connects the 22 signals of its TQ508RW page. Called once.
    void bind(MainWnd* wnd);
};
