// Must not build: the quiz reaches the screen only through the console, never a host.
#include "platform/linux/Terminal.h"
