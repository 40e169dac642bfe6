#pragma once

#include "core/CaptionTable.h"

// Captions of the main window's controls and menus that the language switch sets. Items that are
// never shown keep their design captions and are not listed.
const CaptionTable &mainCaptionTable();
