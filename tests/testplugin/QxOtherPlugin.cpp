#include "QxOtherPlugin.h"
