// The settings file. Settings are not kept yet: saving does nothing.
#pragma once

void saveconfigfile();
