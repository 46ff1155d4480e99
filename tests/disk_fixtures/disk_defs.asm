; The disk controller's ports and the parameter block through which the
; tests talk to the fixture programs. Every program is loaded at PROGRAM in
; main RAM, started there and ends on a HALT. Everything lies in 6000h to
; 9FFFh, which main RAM fills on every Lynx once the ROM has set the bank
; latch (and on a 128K straight after a reset), above the ROM's system
; variables up to 6400h (the emulator refreshes the keyboard delay at
; 6233h every frame), except read_file's file buffer, which needs a 128K.
; The programs run with interrupts off.

PROGRAM EQU 6400h

DSTATUS EQU 50h         ; in: status
DTRACK  EQU 51h         ; in: track register of the selected drive
DSECTOR EQU 52h         ; in: sector register
DDATA   EQU 53h         ; in: data
DCMD    EQU 54h         ; out: command
DTRKW   EQU 55h         ; out: track register
DSECW   EQU 56h         ; out: sector register
DDATAW  EQU 57h         ; out: data
DOPTS   EQU 58h         ; out: drive control

ST_DRQ  EQU 02h
ST_SEEK EQU 10h

CMD_SEEK  EQU 10h
CMD_READ  EQU 80h
CMD_WRITE EQU 0A0h

PARAMS  EQU 6F00h       ; the parameter block; the stack grows down below it

; Set by the test.
P_OPTS    EQU PARAMS+0  ; port 58h value (drive and side; read_file and the
                        ; sector loops put the side in bit 2 themselves)
P_TRACK   EQU PARAMS+1  ; track to seek to (data register for a seek)
P_SECTOR  EQU PARAMS+2  ; sector register
P_CMD     EQU PARAMS+3  ; command byte
P_BUF     EQU PARAMS+4  ; buffer address (word)
P_COUNT   EQU PARAMS+6  ; most bytes to move (word)
P_THENP   EQU PARAMS+8  ; port written after the transfer (0: none)
P_THENV   EQU PARAMS+9  ; ... with this value
P_NAME    EQU PARAMS+17 ; CP/M file name, 8 + 3 characters, space padded
P_HEADS   EQU PARAMS+30 ; sides of the disk (1 or 2)
P_FIRST   EQU PARAMS+31 ; first logical sector (word): 10 to a side's track
P_NSECT   EQU PARAMS+33 ; sectors to move
P_RESTRK  EQU PARAMS+34 ; CP/M reserved tracks (logical, of one side)

; Set by the programs.
R_STCMD   EQU PARAMS+10 ; status straight after the command
R_STEND   EQU PARAMS+11 ; status at the end
R_DONE    EQU PARAMS+12 ; bytes moved (word)
R_TRACK   EQU PARAMS+14 ; port 51h at the end
R_SECTOR  EQU PARAMS+15 ; port 52h at the end
R_ERR     EQU PARAMS+16 ; 0 fine, 1 a seek failed, a transfer was not 512
                        ; bytes or ended with an error, 2 file not found,
                        ; 3 file too long
R_LEN     EQU PARAMS+28 ; read_file: the file's length in bytes (word)

; Working variables of the library.
V_CYL     EQU PARAMS+40
V_HEAD    EQU PARAMS+41
V_SECT    EQU PARAMS+42

DIRBUF    EQU 7000h     ; read_file: the directory, 4096 bytes
FILEBUF   EQU 8000h     ; read_file: the file's blocks
