/*
 * Defines the settings save as an empty body, touching no file.
 */
#include "core/config.h"

void saveconfigfile() {}
