// RUDURAR desktop program, for now only a stand-in: the Lynx machine is
// built (see build/rudurar-headless), its window, keyboard and sound come
// next.
#include <cstdio>

#ifndef RUDURAR_VERSION
#define RUDURAR_VERSION "1.32"
#endif

int main() {
    std::printf("RUDURAR %s: the Lynx runs without a window for now "
                "(build/rudurar-headless --help); its window comes next.\n",
                RUDURAR_VERSION);
    return 0;
}
