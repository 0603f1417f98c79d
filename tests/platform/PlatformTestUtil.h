// Helpers for the platform tests.
#pragma once
#include "../support/TestEnv.h"
