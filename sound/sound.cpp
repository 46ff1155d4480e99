#include "sound/sound.h"

int SoundEnable = 0;

void update_sound() {}
