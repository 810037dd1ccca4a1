// A fixture of tst_IncludeRoomsFaults: a program including another program's room.
#include "dunra/documents/DM.h"
