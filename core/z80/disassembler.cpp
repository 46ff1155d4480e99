// The Z80 disassembler: Z80_Dasm turns the bytes of one instruction into
// one line of lower-case Zilog text by five template tables (unprefixed,
// CB, ED, DD/FD and DD CB / FD CB opcodes). It knows nothing of the Lynx:
// the caller hands it the bytes.
// Left out: labels, symbols, and the undocumented DD CB / FD CB forms that
// also copy the result into a register (shown as db lines).
#include "core/z80/disassembler.h"

#include <cstdio>

// Templates. Placeholders: ' ' pads the mnemonic to column 7, B a byte,
// W a little-endian word, R a relative target, X an indexed operand from the
// next byte, Y the indexed operand of DD CB d / FD CB d, I the index
// register's name ("ix"/"iy", so Ih and Il give its halves), and the db
// forms @ (the first byte), ! (ED and the second byte), # (the first, CB and
// the third byte).
const char *const mnemonic_main[256] = {
    /* 00 */ "nop", "ld bc,W", "ld (bc),a", "inc bc",
    /* 04 */ "inc b", "dec b", "ld b,B", "rlca",
    /* 08 */ "ex af,af'", "add hl,bc", "ld a,(bc)", "dec bc",
    /* 0C */ "inc c", "dec c", "ld c,B", "rrca",
    /* 10 */ "djnz R", "ld de,W", "ld (de),a", "inc de",
    /* 14 */ "inc d", "dec d", "ld d,B", "rla",
    /* 18 */ "jr R", "add hl,de", "ld a,(de)", "dec de",
    /* 1C */ "inc e", "dec e", "ld e,B", "rra",
    /* 20 */ "jr nz,R", "ld hl,W", "ld (W),hl", "inc hl",
    /* 24 */ "inc h", "dec h", "ld h,B", "daa",
    /* 28 */ "jr z,R", "add hl,hl", "ld hl,(W)", "dec hl",
    /* 2C */ "inc l", "dec l", "ld l,B", "cpl",
    /* 30 */ "jr nc,R", "ld sp,W", "ld (W),a", "inc sp",
    /* 34 */ "inc (hl)", "dec (hl)", "ld (hl),B", "scf",
    /* 38 */ "jr c,R", "add hl,sp", "ld a,(W)", "dec sp",
    /* 3C */ "inc a", "dec a", "ld a,B", "ccf",
    /* 40 */ "ld b,b", "ld b,c", "ld b,d", "ld b,e",
    /* 44 */ "ld b,h", "ld b,l", "ld b,(hl)", "ld b,a",
    /* 48 */ "ld c,b", "ld c,c", "ld c,d", "ld c,e",
    /* 4C */ "ld c,h", "ld c,l", "ld c,(hl)", "ld c,a",
    /* 50 */ "ld d,b", "ld d,c", "ld d,d", "ld d,e",
    /* 54 */ "ld d,h", "ld d,l", "ld d,(hl)", "ld d,a",
    /* 58 */ "ld e,b", "ld e,c", "ld e,d", "ld e,e",
    /* 5C */ "ld e,h", "ld e,l", "ld e,(hl)", "ld e,a",
    /* 60 */ "ld h,b", "ld h,c", "ld h,d", "ld h,e",
    /* 64 */ "ld h,h", "ld h,l", "ld h,(hl)", "ld h,a",
    /* 68 */ "ld l,b", "ld l,c", "ld l,d", "ld l,e",
    /* 6C */ "ld l,h", "ld l,l", "ld l,(hl)", "ld l,a",
    /* 70 */ "ld (hl),b", "ld (hl),c", "ld (hl),d", "ld (hl),e",
    /* 74 */ "ld (hl),h", "ld (hl),l", "halt", "ld (hl),a",
    /* 78 */ "ld a,b", "ld a,c", "ld a,d", "ld a,e",
    /* 7C */ "ld a,h", "ld a,l", "ld a,(hl)", "ld a,a",
    /* 80 */ "add a,b", "add a,c", "add a,d", "add a,e",
    /* 84 */ "add a,h", "add a,l", "add a,(hl)", "add a,a",
    /* 88 */ "adc a,b", "adc a,c", "adc a,d", "adc a,e",
    /* 8C */ "adc a,h", "adc a,l", "adc a,(hl)", "adc a,a",
    /* 90 */ "sub b", "sub c", "sub d", "sub e",
    /* 94 */ "sub h", "sub l", "sub (hl)", "sub a",
    /* 98 */ "sbc a,b", "sbc a,c", "sbc a,d", "sbc a,e",
    /* 9C */ "sbc a,h", "sbc a,l", "sbc a,(hl)", "sbc a,a",
    /* A0 */ "and b", "and c", "and d", "and e",
    /* A4 */ "and h", "and l", "and (hl)", "and a",
    /* A8 */ "xor b", "xor c", "xor d", "xor e",
    /* AC */ "xor h", "xor l", "xor (hl)", "xor a",
    /* B0 */ "or b", "or c", "or d", "or e",
    /* B4 */ "or h", "or l", "or (hl)", "or a",
    /* B8 */ "cp b", "cp c", "cp d", "cp e",
    /* BC */ "cp h", "cp l", "cp (hl)", "cp a",
    /* C0 */ "ret nz", "pop bc", "jp nz,W", "jp W",
    /* C4 */ "call nz,W", "push bc", "add a,B", "rst 00h",
    /* C8 */ "ret z", "ret", "jp z,W", "cb",
    /* CC */ "call z,W", "call W", "adc a,B", "rst 08h",
    /* D0 */ "ret nc", "pop de", "jp nc,W", "out (B),a",
    /* D4 */ "call nc,W", "push de", "sub B", "rst 10h",
    /* D8 */ "ret c", "exx", "jp c,W", "in a,(B)",
    /* DC */ "call c,W", "dd", "sbc a,B", "rst 18h",
    /* E0 */ "ret po", "pop hl", "jp po,W", "ex (sp),hl",
    /* E4 */ "call po,W", "push hl", "and B", "rst 20h",
    /* E8 */ "ret pe", "jp (hl)", "jp pe,W", "ex de,hl",
    /* EC */ "call pe,W", "ed", "xor B", "rst 28h",
    /* F0 */ "ret p", "pop af", "jp p,W", "di",
    /* F4 */ "call p,W", "push af", "or B", "rst 30h",
    /* F8 */ "ret m", "ld sp,hl", "jp m,W", "ei",
    /* FC */ "call m,W", "fd", "cp B", "rst 38h",
};

const char *const mnemonic_cb[256] = {
    /* 00 */ "rlc b", "rlc c", "rlc d", "rlc e",
    /* 04 */ "rlc h", "rlc l", "rlc (hl)", "rlc a",
    /* 08 */ "rrc b", "rrc c", "rrc d", "rrc e",
    /* 0C */ "rrc h", "rrc l", "rrc (hl)", "rrc a",
    /* 10 */ "rl b", "rl c", "rl d", "rl e",
    /* 14 */ "rl h", "rl l", "rl (hl)", "rl a",
    /* 18 */ "rr b", "rr c", "rr d", "rr e",
    /* 1C */ "rr h", "rr l", "rr (hl)", "rr a",
    /* 20 */ "sla b", "sla c", "sla d", "sla e",
    /* 24 */ "sla h", "sla l", "sla (hl)", "sla a",
    /* 28 */ "sra b", "sra c", "sra d", "sra e",
    /* 2C */ "sra h", "sra l", "sra (hl)", "sra a",
    /* 30 */ "sll b", "sll c", "sll d", "sll e",
    /* 34 */ "sll h", "sll l", "sll (hl)", "sll a",
    /* 38 */ "srl b", "srl c", "srl d", "srl e",
    /* 3C */ "srl h", "srl l", "srl (hl)", "srl a",
    /* 40 */ "bit 0,b", "bit 0,c", "bit 0,d", "bit 0,e",
    /* 44 */ "bit 0,h", "bit 0,l", "bit 0,(hl)", "bit 0,a",
    /* 48 */ "bit 1,b", "bit 1,c", "bit 1,d", "bit 1,e",
    /* 4C */ "bit 1,h", "bit 1,l", "bit 1,(hl)", "bit 1,a",
    /* 50 */ "bit 2,b", "bit 2,c", "bit 2,d", "bit 2,e",
    /* 54 */ "bit 2,h", "bit 2,l", "bit 2,(hl)", "bit 2,a",
    /* 58 */ "bit 3,b", "bit 3,c", "bit 3,d", "bit 3,e",
    /* 5C */ "bit 3,h", "bit 3,l", "bit 3,(hl)", "bit 3,a",
    /* 60 */ "bit 4,b", "bit 4,c", "bit 4,d", "bit 4,e",
    /* 64 */ "bit 4,h", "bit 4,l", "bit 4,(hl)", "bit 4,a",
    /* 68 */ "bit 5,b", "bit 5,c", "bit 5,d", "bit 5,e",
    /* 6C */ "bit 5,h", "bit 5,l", "bit 5,(hl)", "bit 5,a",
    /* 70 */ "bit 6,b", "bit 6,c", "bit 6,d", "bit 6,e",
    /* 74 */ "bit 6,h", "bit 6,l", "bit 6,(hl)", "bit 6,a",
    /* 78 */ "bit 7,b", "bit 7,c", "bit 7,d", "bit 7,e",
    /* 7C */ "bit 7,h", "bit 7,l", "bit 7,(hl)", "bit 7,a",
    /* 80 */ "res 0,b", "res 0,c", "res 0,d", "res 0,e",
    /* 84 */ "res 0,h", "res 0,l", "res 0,(hl)", "res 0,a",
    /* 88 */ "res 1,b", "res 1,c", "res 1,d", "res 1,e",
    /* 8C */ "res 1,h", "res 1,l", "res 1,(hl)", "res 1,a",
    /* 90 */ "res 2,b", "res 2,c", "res 2,d", "res 2,e",
    /* 94 */ "res 2,h", "res 2,l", "res 2,(hl)", "res 2,a",
    /* 98 */ "res 3,b", "res 3,c", "res 3,d", "res 3,e",
    /* 9C */ "res 3,h", "res 3,l", "res 3,(hl)", "res 3,a",
    /* A0 */ "res 4,b", "res 4,c", "res 4,d", "res 4,e",
    /* A4 */ "res 4,h", "res 4,l", "res 4,(hl)", "res 4,a",
    /* A8 */ "res 5,b", "res 5,c", "res 5,d", "res 5,e",
    /* AC */ "res 5,h", "res 5,l", "res 5,(hl)", "res 5,a",
    /* B0 */ "res 6,b", "res 6,c", "res 6,d", "res 6,e",
    /* B4 */ "res 6,h", "res 6,l", "res 6,(hl)", "res 6,a",
    /* B8 */ "res 7,b", "res 7,c", "res 7,d", "res 7,e",
    /* BC */ "res 7,h", "res 7,l", "res 7,(hl)", "res 7,a",
    /* C0 */ "set 0,b", "set 0,c", "set 0,d", "set 0,e",
    /* C4 */ "set 0,h", "set 0,l", "set 0,(hl)", "set 0,a",
    /* C8 */ "set 1,b", "set 1,c", "set 1,d", "set 1,e",
    /* CC */ "set 1,h", "set 1,l", "set 1,(hl)", "set 1,a",
    /* D0 */ "set 2,b", "set 2,c", "set 2,d", "set 2,e",
    /* D4 */ "set 2,h", "set 2,l", "set 2,(hl)", "set 2,a",
    /* D8 */ "set 3,b", "set 3,c", "set 3,d", "set 3,e",
    /* DC */ "set 3,h", "set 3,l", "set 3,(hl)", "set 3,a",
    /* E0 */ "set 4,b", "set 4,c", "set 4,d", "set 4,e",
    /* E4 */ "set 4,h", "set 4,l", "set 4,(hl)", "set 4,a",
    /* E8 */ "set 5,b", "set 5,c", "set 5,d", "set 5,e",
    /* EC */ "set 5,h", "set 5,l", "set 5,(hl)", "set 5,a",
    /* F0 */ "set 6,b", "set 6,c", "set 6,d", "set 6,e",
    /* F4 */ "set 6,h", "set 6,l", "set 6,(hl)", "set 6,a",
    /* F8 */ "set 7,b", "set 7,c", "set 7,d", "set 7,e",
    /* FC */ "set 7,h", "set 7,l", "set 7,(hl)", "set 7,a",
};

const char *const mnemonic_ed[256] = {
    /* 00 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 08 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 10 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 18 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 20 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 28 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 30 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 38 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 40 */ "in b,(c)", "out (c),b", "sbc hl,bc", "ld (W),bc", "neg", "retn", "im 0", "ld i,a",
    /* 48 */ "in c,(c)", "out (c),c", "adc hl,bc", "ld bc,(W)", "!", "reti", "!", "ld r,a",
    /* 50 */ "in d,(c)", "out (c),d", "sbc hl,de", "ld (W),de", "!", "!", "im 1", "ld a,i",
    /* 58 */ "in e,(c)", "out (c),e", "adc hl,de", "ld de,(W)", "!", "!", "im 2", "ld a,r",
    /* 60 */ "in h,(c)", "out (c),h", "sbc hl,hl", "ld (W),hl", "!", "!", "!", "rrd",
    /* 68 */ "in l,(c)", "out (c),l", "adc hl,hl", "ld hl,(W)", "!", "!", "!", "rld",
    /* 70 */ "in 0,(c)", "out (c),0", "sbc hl,sp", "ld (W),sp", "!", "!", "!", "!",
    /* 78 */ "in a,(c)", "out (c),a", "adc hl,sp", "ld sp,(W)", "!", "!", "!", "!",
    /* 80 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 88 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 90 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* 98 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* A0 */ "ldi", "cpi", "ini", "outi", "!", "!", "!", "!",
    /* A8 */ "ldd", "cpd", "ind", "outd", "!", "!", "!", "!",
    /* B0 */ "ldir", "cpir", "inir", "otir", "!", "!", "!", "!",
    /* B8 */ "lddr", "cpdr", "indr", "otdr", "!", "!", "!", "!",
    /* C0 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* C8 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* D0 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* D8 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* E0 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* E8 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* F0 */ "!", "!", "!", "!", "!", "!", "!", "!",
    /* F8 */ "!", "!", "!", "!", "!", "!", "!", "!",
};

const char *const mnemonic_xx[256] = {
    /* 00 */ "@", "@", "@", "@",
    /* 04 */ "@", "@", "@", "@",
    /* 08 */ "@", "add I,bc", "@", "@",
    /* 0C */ "@", "@", "@", "@",
    /* 10 */ "@", "@", "@", "@",
    /* 14 */ "@", "@", "@", "@",
    /* 18 */ "@", "add I,de", "@", "@",
    /* 1C */ "@", "@", "@", "@",
    /* 20 */ "@", "ld I,W", "ld (W),I", "inc I",
    /* 24 */ "inc Ih", "dec Ih", "ld Ih,B", "@",
    /* 28 */ "@", "add I,I", "ld I,(W)", "dec I",
    /* 2C */ "inc Il", "dec Il", "ld Il,B", "@",
    /* 30 */ "@", "@", "@", "@",
    /* 34 */ "inc X", "dec X", "ld X,B", "@",
    /* 38 */ "@", "add I,sp", "@", "@",
    /* 3C */ "@", "@", "@", "@",
    /* 40 */ "@", "@", "@", "@",
    /* 44 */ "ld b,Ih", "ld b,Il", "ld b,X", "@",
    /* 48 */ "@", "@", "@", "@",
    /* 4C */ "ld c,Ih", "ld c,Il", "ld c,X", "@",
    /* 50 */ "@", "@", "@", "@",
    /* 54 */ "ld d,Ih", "ld d,Il", "ld d,X", "@",
    /* 58 */ "@", "@", "@", "@",
    /* 5C */ "ld e,Ih", "ld e,Il", "ld e,X", "@",
    /* 60 */ "ld Ih,b", "ld Ih,c", "ld Ih,d", "ld Ih,e",
    /* 64 */ "ld Ih,Ih", "ld Ih,Il", "ld h,X", "ld Ih,a",
    /* 68 */ "ld Il,b", "ld Il,c", "ld Il,d", "ld Il,e",
    /* 6C */ "ld Il,Ih", "ld Il,Il", "ld l,X", "ld Il,a",
    /* 70 */ "ld X,b", "ld X,c", "ld X,d", "ld X,e",
    /* 74 */ "ld X,h", "ld X,l", "@", "ld X,a",
    /* 78 */ "@", "@", "@", "@",
    /* 7C */ "ld a,Ih", "ld a,Il", "ld a,X", "@",
    /* 80 */ "@", "@", "@", "@",
    /* 84 */ "add a,Ih", "add a,Il", "add a,X", "@",
    /* 88 */ "@", "@", "@", "@",
    /* 8C */ "adc a,Ih", "adc a,Il", "adc a,X", "@",
    /* 90 */ "@", "@", "@", "@",
    /* 94 */ "sub Ih", "sub Il", "sub X", "@",
    /* 98 */ "@", "@", "@", "@",
    /* 9C */ "sbc a,Ih", "sbc a,Il", "sbc a,X", "@",
    /* A0 */ "@", "@", "@", "@",
    /* A4 */ "and Ih", "and Il", "and X", "@",
    /* A8 */ "@", "@", "@", "@",
    /* AC */ "xor Ih", "xor Il", "xor X", "@",
    /* B0 */ "@", "@", "@", "@",
    /* B4 */ "or Ih", "or Il", "or X", "@",
    /* B8 */ "@", "@", "@", "@",
    /* BC */ "cp Ih", "cp Il", "cp X", "@",
    /* C0 */ "@", "@", "@", "@",
    /* C4 */ "@", "@", "@", "@",
    /* C8 */ "@", "@", "@", "fd cb",
    /* CC */ "@", "@", "@", "@",
    /* D0 */ "@", "@", "@", "@",
    /* D4 */ "@", "@", "@", "@",
    /* D8 */ "@", "@", "@", "@",
    /* DC */ "@", "@", "@", "@",
    /* E0 */ "@", "pop I", "@", "ex (sp),I",
    /* E4 */ "@", "push I", "@", "@",
    /* E8 */ "@", "jp (I)", "@", "@",
    /* EC */ "@", "@", "@", "@",
    /* F0 */ "@", "@", "@", "@",
    /* F4 */ "@", "@", "@", "@",
    /* F8 */ "@", "ld sp,I", "@", "@",
    /* FC */ "@", "@", "@", "@",
};

const char *const mnemonic_xx_cb[256] = {
    /* 00 */ "#", "#", "#", "#", "#", "#", "rlc Y", "#",
    /* 08 */ "#", "#", "#", "#", "#", "#", "rrc Y", "#",
    /* 10 */ "#", "#", "#", "#", "#", "#", "rl Y", "#",
    /* 18 */ "#", "#", "#", "#", "#", "#", "rr Y", "#",
    /* 20 */ "#", "#", "#", "#", "#", "#", "sla Y", "#",
    /* 28 */ "#", "#", "#", "#", "#", "#", "sra Y", "#",
    /* 30 */ "#", "#", "#", "#", "#", "#", "sll Y", "#",
    /* 38 */ "#", "#", "#", "#", "#", "#", "srl Y", "#",
    /* 40 */ "#", "#", "#", "#", "#", "#", "bit 0,Y", "#",
    /* 48 */ "#", "#", "#", "#", "#", "#", "bit 1,Y", "#",
    /* 50 */ "#", "#", "#", "#", "#", "#", "bit 2,Y", "#",
    /* 58 */ "#", "#", "#", "#", "#", "#", "bit 3,Y", "#",
    /* 60 */ "#", "#", "#", "#", "#", "#", "bit 4,Y", "#",
    /* 68 */ "#", "#", "#", "#", "#", "#", "bit 5,Y", "#",
    /* 70 */ "#", "#", "#", "#", "#", "#", "bit 6,Y", "#",
    /* 78 */ "#", "#", "#", "#", "#", "#", "bit 7,Y", "#",
    /* 80 */ "#", "#", "#", "#", "#", "#", "res 0,Y", "#",
    /* 88 */ "#", "#", "#", "#", "#", "#", "res 1,Y", "#",
    /* 90 */ "#", "#", "#", "#", "#", "#", "res 2,Y", "#",
    /* 98 */ "#", "#", "#", "#", "#", "#", "res 3,Y", "#",
    /* A0 */ "#", "#", "#", "#", "#", "#", "res 4,Y", "#",
    /* A8 */ "#", "#", "#", "#", "#", "#", "res 5,Y", "#",
    /* B0 */ "#", "#", "#", "#", "#", "#", "res 6,Y", "#",
    /* B8 */ "#", "#", "#", "#", "#", "#", "res 7,Y", "#",
    /* C0 */ "#", "#", "#", "#", "#", "#", "set 0,Y", "#",
    /* C8 */ "#", "#", "#", "#", "#", "#", "set 1,Y", "#",
    /* D0 */ "#", "#", "#", "#", "#", "#", "set 2,Y", "#",
    /* D8 */ "#", "#", "#", "#", "#", "#", "set 3,Y", "#",
    /* E0 */ "#", "#", "#", "#", "#", "#", "set 4,Y", "#",
    /* E8 */ "#", "#", "#", "#", "#", "#", "set 5,Y", "#",
    /* F0 */ "#", "#", "#", "#", "#", "#", "set 6,Y", "#",
    /* F8 */ "#", "#", "#", "#", "#", "#", "set 7,Y", "#",
};

char Sign(unsigned char a) { return (a & 0x80) ? '-' : '+'; }

int Abs(unsigned char a) { return (a & 0x80) ? 256 - a : a; }

int Z80_Dasm(unsigned char *buffer, char *dest, unsigned int PC) {
    const char *templ;
    const char *index = "";
    int pos = 1;         // next operand byte
    unsigned char d = 0; // displacement of DD CB d / FD CB d
    switch (buffer[0]) {
    case 0xCB:
        templ = mnemonic_cb[buffer[1]];
        pos = 2;
        break;
    case 0xED:
        templ = mnemonic_ed[buffer[1]];
        pos = 2;
        break;
    case 0xDD:
    case 0xFD:
        index = buffer[0] == 0xDD ? "ix" : "iy";
        if (buffer[1] == 0xCB) {
            d = buffer[2];
            templ = mnemonic_xx_cb[buffer[3]];
            pos = 4;
        } else {
            templ = mnemonic_xx[buffer[1]];
            pos = 2;
        }
        break;
    default:
        templ = mnemonic_main[buffer[0]];
        break;
    }

    // Each placeholder adds at most 9 characters; the longest template
    // gives under 24 in all.
    int n = 0;
    for (const char *t = templ; *t; ++t) {
        switch (*t) {
        case ' ':
            do dest[n++] = ' ';
            while (n < 7);
            break;
        case 'B':
            n += std::sprintf(dest + n, "$%02x", buffer[pos++]);
            break;
        case 'W':
            n += std::sprintf(dest + n, "$%04x", buffer[pos] | buffer[pos + 1] << 8);
            pos += 2;
            break;
        case 'R':
            n += std::sprintf(dest + n, "$%04x",
                              (PC + 2 + static_cast<signed char>(buffer[pos++])) & 0xFFFF);
            break;
        case 'X':
            n += std::sprintf(dest + n, "(%s%c$%02x)", index, Sign(buffer[pos]), Abs(buffer[pos]));
            ++pos;
            break;
        case 'Y':
            n += std::sprintf(dest + n, "(%s%c$%02x)", index, Sign(d), Abs(d));
            break;
        case 'I':
            n += std::sprintf(dest + n, "%s", index);
            break;
        case '@':
            std::sprintf(dest, "db     $%02x", buffer[0]);
            return 1;
        case '!':
            std::sprintf(dest, "db     $ed,$%02x", buffer[1]);
            return 2;
        case '#':
            // An unnamed DD CB d op / FD CB d op: the Z80 executes all four
            // bytes as one instruction, so the listing goes on after them
            // and stays on the processor's instruction boundaries.
            std::sprintf(dest, "db     $%02x,$cb,$%02x", buffer[0], buffer[2]);
            return 4;
        default:
            dest[n++] = *t;
            break;
        }
    }
    dest[n] = 0;
    return pos;
}
