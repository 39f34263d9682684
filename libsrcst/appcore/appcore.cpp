#include "appcore/appcore.h"
