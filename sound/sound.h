// The speaker. Sound output is not built yet: updates do nothing.
#pragma once

extern int SoundEnable;

void update_sound();
