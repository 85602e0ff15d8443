// Must not build: the console declares what it needs from a host and includes none.
#include "platform/common/ScreenEncoder.h"
