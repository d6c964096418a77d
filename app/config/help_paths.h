#pragma once

// The profile area's and the help pages' locations are among the others.
#include "app/config/route_paths.h"
