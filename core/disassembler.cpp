// The Z80 disassembler and the CPU status texts. Stand-ins until the
// disassembler is written: empty texts.
#include "core/disassembler.h"

int Z80_Dasm(unsigned char *, char *dest, unsigned int) {
    dest[0] = 0;
    return 1;
}
char Sign(unsigned char a) { return (a & 0x80) ? '-' : '+'; }
int Abs(unsigned char a) { return (a & 0x80) ? 256 - a : a; }
void get_statusregs(char *lbl) { lbl[0] = 0; }
void get_statusstack(char *lbl) { lbl[0] = 0; }
int disassemble(char *destin, unsigned int, int) {
    destin[0] = 0;
    return 0;
}
