/*
 * Defines the one mutable settings object, constant-initialised from the compiled-in defaults.
 */
#include "app/settings.h"

constinit Settings settings = defaultSettings;
