; Read a CP/M 2.2 file the way the BDOS finds it, on a disk of 512-byte
; sectors, ten to a track of one side, 4 KiB blocks with one-byte block
; numbers and a one-block directory of 128 entries after P_RESTRK reserved
; tracks: read the directory into DIRBUF, find the first entry of file
; P_NAME in user 0, and read its blocks, in order, into FILEBUF. R_LEN is
; the file's length from the entry (records of 128 bytes). Files of one
; directory entry up to 28 KiB.
        INCLUDE "disk_defs.asm"

SECS_PER_BLOCK  EQU 8           ; 4096 / 512
DIR_SECTORS     EQU 8           ; 128 entries of 32 bytes
DIR_ENTRIES     EQU 128
MAX_BLOCKS      EQU 7           ; what fits from FILEBUF to the top of memory

        ORG PROGRAM
        DI
        LD SP,PARAMS
        XOR A
        LD (R_ERR),A
        LD HL,0
        LD (R_LEN),HL

        ; The data area starts at logical sector P_RESTRK * 10.
        LD A,(P_RESTRK)
        LD L,A
        LD H,0
        ADD HL,HL               ; x2
        LD D,H
        LD E,L
        ADD HL,HL               ; x4
        ADD HL,HL               ; x8
        ADD HL,DE               ; x10
        LD (data_start),HL

        ; The directory: block 0.
        EX DE,HL
        LD HL,DIRBUF
        LD B,DIR_SECTORS
dir_read:
        PUSH BC
        CALL read_lsec
        POP BC
        DJNZ dir_read
        LD A,(R_ERR)
        OR A
        JP NZ,finish

        ; Find user 0, the name (attribute bits ignored), extent 0 to 3 of
        ; the first logical extent group (EX AND NOT EXM = 0, S2 = 0).
        LD IX,DIRBUF
        LD B,DIR_ENTRIES
search:
        LD A,(IX+0)
        OR A
        JR NZ,next_entry
        LD A,(IX+12)
        AND 0FCh
        JR NZ,next_entry
        LD A,(IX+14)
        OR A
        JR NZ,next_entry
        PUSH IX
        POP HL
        INC HL
        LD DE,P_NAME
        LD C,11
compare:
        LD A,(HL)
        AND 7Fh
        EX DE,HL
        CP (HL)
        EX DE,HL
        JR NZ,next_entry
        INC HL
        INC DE
        DEC C
        JR NZ,compare
        JR found
next_entry:
        LD DE,32
        ADD IX,DE
        DJNZ search
        LD A,2
        LD (R_ERR),A
        JP finish

found:
        ; Length: ((EX AND 3) * 128 + RC) records of 128 bytes.
        LD A,(IX+12)
        AND 03h
        LD H,A
        LD L,0
        SRL H
        RR L                    ; HL = (EX AND 3) * 128
        LD E,(IX+15)
        LD D,0
        ADD HL,DE               ; records
        ADD HL,HL               ; x128 as a byte count: records * 128
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        LD (R_LEN),HL

        ; The blocks, one byte each, until the first 0.
        LD HL,FILEBUF
        LD (file_ptr),HL
        LD B,16
        PUSH IX
        POP IY
        LD DE,16
        ADD IY,DE               ; IY: the allocation map
        LD C,0                  ; blocks read
blocks:
        LD A,(IY+0)
        OR A
        JP Z,finish
        LD A,C
        CP MAX_BLOCKS
        JR NC,too_long
        INC C
        PUSH BC
        ; First logical sector of block A: data_start + block * 8.
        LD L,(IY+0)
        LD H,0
        ADD HL,HL
        ADD HL,HL
        ADD HL,HL
        LD DE,(data_start)
        ADD HL,DE
        EX DE,HL
        LD HL,(file_ptr)
        LD B,SECS_PER_BLOCK
block_read:
        PUSH BC
        CALL read_lsec
        POP BC
        DJNZ block_read
        LD (file_ptr),HL
        POP BC
        INC IY
        DJNZ blocks
        JP finish
too_long:
        LD A,3
        LD (R_ERR),A
finish:
        CALL results
        HALT

data_start:
        DEFW 0
file_ptr:
        DEFW 0

        INCLUDE "disk_lib.asm"
