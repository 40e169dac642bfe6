#pragma once

#include "views/WebPane.h"

class AccountService;

// The banner and news panes fetch their pages through the account service.
WebPane::Fetch servicePages(AccountService &service);
